create table nums(x int);
insert into nums values (1);
