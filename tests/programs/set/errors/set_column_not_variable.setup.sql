create table pts(k integer, v double precision);
insert into pts values (1, 2);
