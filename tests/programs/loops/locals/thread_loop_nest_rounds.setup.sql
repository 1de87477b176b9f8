create table nums(x int);
insert into nums values (1), (2), (3), (4), (5);
