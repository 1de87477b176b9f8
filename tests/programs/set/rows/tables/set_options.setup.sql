create table stock(sku integer, descr varchar(10), price double precision, cost double precision);
insert into stock values (1, 'bolt', 0.5, 0.2);
insert into stock values (2, 'nut', 0.1, 0.05);
insert into stock values (3, 'gear', 12, 8);
insert into stock values (4, 'cog', 3, 4);
