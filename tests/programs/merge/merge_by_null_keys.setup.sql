create table a(k integer, x varchar(4), u double precision);
insert into a values (null, 'a1', 1), (null, 'a2', 2), (1, 'a3', 3), (2, 'a4', 4);
create table b(k integer, y varchar(4), v double precision, d date);
insert into b values (null, 'b1', 10, '2024-01-01'), (1, 'b2', 20, '2024-01-02'), (3, 'b3', 30, '2024-01-03');
