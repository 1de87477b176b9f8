create table nums(x integer);
insert into nums values (1), (2), (3);
