create table stock(sku integer, descr varchar(10), price double precision);
insert into stock values (1, 'bolt', 0.5);
insert into stock values (2, 'nut', 0.25);
insert into stock values (3, 'gear', 12.5);
