create table events(k integer, d date, ts timestamp);
insert into events values (1, '2024-02-29', '2024-02-29 12:00:00.5');
insert into events values (2, '12345-06-07', '2024-01-01 00:00:00');
insert into events values (3, '2024-01-01', 'infinity');
insert into events values (4, '0044-03-15 BC', '2024-01-01 00:00:00');
insert into events values (5, '2024-01-01', '-infinity');
insert into events values (6, '9999-12-31', '9999-12-31 23:59:59.999999');
