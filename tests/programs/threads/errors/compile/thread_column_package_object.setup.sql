create table nums(x integer, g integer);
insert into nums values (1, 10), (2, 20);
