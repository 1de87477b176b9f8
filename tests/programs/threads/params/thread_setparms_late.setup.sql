create table nums(x int);
insert into nums values (1);
insert into nums values (2);
insert into nums values (3);
