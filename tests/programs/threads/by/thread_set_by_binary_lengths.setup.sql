create table t(v int);
insert into t values (1), (2), (3), (4), (5), (6), (7), (8);
