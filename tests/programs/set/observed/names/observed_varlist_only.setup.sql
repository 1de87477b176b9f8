create table t(id integer, k integer, x double precision, s varchar(12), d decimal(8,2));
insert into t values (1, 2, 1.5, 'alpha', 10.25);
insert into t values (2, 1, 2.5, 'beta', 3.50);
insert into t values (3, 2, 4.0, 'gamma', 7.00);
insert into t values (4, 1, 0.5, null, null);
