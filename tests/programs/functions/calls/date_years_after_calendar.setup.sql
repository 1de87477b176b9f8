create table late(k integer, d date, ts timestamp);
insert into late values (1, '9999-12-30', '9999-12-31 23:59:58');
insert into late values (2, '9999-12-31', '9999-12-31 23:59:59');
