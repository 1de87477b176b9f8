create table first_rows(a int);
insert into first_rows values (7);
insert into first_rows values (8);
create table nums(x int);
insert into nums values (1);
insert into nums values (2);
insert into nums values (3);
