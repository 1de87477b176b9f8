create table t(grp varchar(8), k integer, amt double precision, d decimal(8,2));
insert into t values ('b', 2, 1.5, 10.25);
insert into t values ('a', 1, 6.5, -3.00);
insert into t values ('b', 1, 2.5, 7.10);
insert into t values ('c', 3, -1.0, null);
insert into t values (null, 5, 4.0, 0.50);
insert into t values ('a', 3, 0.0, 2.00);
insert into t values ('é', 1, 9.0, 1.00);
insert into t values ('b', null, 3.0, 8.00);
