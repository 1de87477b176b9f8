create table lefts(k integer, v double precision);
insert into lefts values (1, 0.5);
insert into lefts values (2, 1.5);
insert into lefts values (3, 2.5);
create table rights(k integer, v double precision);
insert into rights values (10, 100);
insert into rights values (20, 200);
create table vacant(k integer, v double precision);
