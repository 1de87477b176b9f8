create table nk(k numeric(10,2), v integer);
insert into nk values (null, 1), (1.5, 2), ('NaN', 3), (2, 4), (null, 5), ('NaN', 6), (1.5, 7);
