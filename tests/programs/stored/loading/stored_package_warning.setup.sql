-- The package pw, stored earlier (proprietary cipher) from a source whose
-- line 4 returns the undeclared variable zz.
create table pw (orv_rowid_ double precision, orv_checksum_ double precision, orv_textpackage_ char(200));
insert into pw values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
insert into pw values (2, 60987836285.0, '1.0');
insert into pw values (3, 41280105850.0, '106');
insert into pw values (4, 28324553138.0, 'MN5Y2TWHP6R4PXAPGLP2MDY3GH6GK227KUCULI46Z6YPGK5HJNYU7TRBYDIJFPOHMGHCLFAQKQMOWBBRHLY27ERQNG5FZXE4KCR3FSJ6TZ2C4ETNP23FVJSAGF3QEQB63AFBLHXWRRTFG6LAAGZ6H2V2NEE2LW2Z2Y2WYOS2YM======');
