create table customers (k integer);
insert into customers values (1), (2), (3);
create table prices (k integer, price double precision);
insert into prices values (2, 2.25), (3, 4);
