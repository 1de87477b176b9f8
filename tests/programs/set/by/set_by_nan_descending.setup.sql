create table nd(d double precision, v integer);
insert into nd values (null, 1), (3, 2), (null, 3), (-1e999, 4), (null, 5), (3, 6);
