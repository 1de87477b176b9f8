create table src(k integer, a double precision, d date, t timestamp, s varchar(6));
insert into src values (1, 1.5, '2024-02-29', '2024-02-29 10:11:12', 'one');
insert into src values (2, null, null, null, null);
insert into src values (3, -2.25, '1999-12-31', '1999-12-31 23:59:59', 'three!');
