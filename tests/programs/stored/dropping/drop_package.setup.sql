create table tally (orv_rowid_ double precision, orv_checksum_ double precision, orv_textpackage_ char(200));
insert into tally values (1, 0, 'YALD_STORED_PROGRAM');
create table other (x integer);
insert into other values (7);
