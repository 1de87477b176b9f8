create table prices(item varchar(8), price integer);
insert into prices values ('old', 1);
create view dear as select item, price from prices where price > 5;
