create table measures (k integer);
insert into measures values (7), (8);
