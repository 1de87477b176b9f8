create table items(id integer, descr varchar(10), price decimal(8,2));
insert into items values (1, 'washer', 1.25);
insert into items values (2, 'hex bolt', 10.5);
