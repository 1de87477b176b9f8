create table t (id integer, v varchar(10));
insert into t values (1, '12');
insert into t values (2, 'abc');
insert into t values (3, '7x');
insert into t values (4, '40');
