create table t2 (k integer);
