create table v(i int, b bigint, d double precision, dt date, s varchar(10), c char(4), m decimal(8,2));
insert into v values (7, 9000000000, 2.5, '2024-02-29', 'hello', 'ab', 12.34);
insert into v values (null, null, null, null, null, null, null);
