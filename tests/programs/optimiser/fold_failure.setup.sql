create table nums (n integer);
insert into nums values (1);
insert into nums values (2);
