create table visits(id integer, ts timestamp);
insert into visits values (1, '2024-11-03 01:30:00');
insert into visits values (2, '2024-11-03 01:10:00');
insert into visits values (3, '2024-11-03 01:40:00');
insert into visits values (4, '2024-11-03 01:30:00');
