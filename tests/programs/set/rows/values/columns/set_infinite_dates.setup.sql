create table spans(k integer, d date, ts timestamp, tz timestamp);
insert into spans values (1, '2024-02-29', '2024-02-29 12:00:00', '2024-02-29 12:00:00');
insert into spans values (2, 'infinity', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
insert into spans values (3, '-infinity', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
insert into spans values (4, '2024-01-01', 'infinity', '2024-01-01 00:00:00');
insert into spans values (5, '2024-01-01', '-infinity', '2024-01-01 00:00:00');
insert into spans values (6, '2024-01-01', '2024-01-01 00:00:00', 'infinity');
insert into spans values (7, '2024-01-01', '2024-01-01 00:00:00', '-infinity');
insert into spans values (8, '9999-12-31', '9999-12-31 23:59:59', '9999-12-31 23:59:59');
