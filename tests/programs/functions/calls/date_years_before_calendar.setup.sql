create table early(k integer, d date, ts timestamp);
insert into early values (1, '0049-12-31', '0049-12-31 23:59:59');
insert into early values (2, '0001-01-01', '0001-01-01 00:00:00');
insert into early values (3, '1581-12-31', '1581-12-31 12:00:00');
insert into early values (4, '1582-01-01', '1582-01-01 00:00:00');
