create table nd(d double precision, v integer);
insert into nd values ('NaN', 1), (3, 2), (null, 3), ('-Infinity', 4), ('NaN', 5), (3, 6);
