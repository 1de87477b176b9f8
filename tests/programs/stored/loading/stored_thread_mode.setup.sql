-- A thread program stored by an earlier run in ORV mode (its text starts
-- with yald_options orv).
create table nums(x double precision);
insert into nums values (2), (4);
create table halves (orv_rowid_ double precision, orv_checksum_ double precision, orv_textthread_ char(200));
insert into halves values (5, 32805796075.0, 'GUERCSSDSTEXW6ETATJ2N3GSNLBZWBP6JQVINLDREHQWP7QISSLEV367');
insert into halves values (4, 20336003130.0, 'NZYQA56ALFFLBTS4LZLW6ZWJSFQW2D7PT3RMYE6EZHWVHOWHBPYLEORH7JLEMEQDZ6VZPW7BK4TXPLN5FPYHCGVFY2URMZM3R2UILG3TEXS45P6MD5DW4J2P63PYFDUBBZOAMWFUZF2H6YOKDV5YC4ASVIOPOSVKACNQWKWXOTA22HZO3DFZE3SN7HXTMWTJAGB4ZDEG');
insert into halves values (3, 56563081657.0, '160');
insert into halves values (2, 60987836285.0, '1.0');
insert into halves values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
