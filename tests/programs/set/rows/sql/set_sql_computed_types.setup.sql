create table sales (region varchar(8), amount double precision);
insert into sales values ('north', 10.5);
insert into sales values ('north', 4);
insert into sales values ('south', 7.25);
