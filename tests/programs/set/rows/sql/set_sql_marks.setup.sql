create table north(k integer, v double precision);
insert into north values (1, 1.5);
insert into north values (3, 3.5);
create table south(k integer, v double precision);
insert into south values (2, 20);
