create table sales2023(region varchar(8), amount double precision);
insert into sales2023 values ('east', 10);
insert into sales2023 values ('north', 5);
insert into sales2023 values ('west', 7.5);
insert into sales2023 values ('east', 2.25);
create table sales2024(region varchar(8), amount double precision);
insert into sales2024 values ('east', 1);
insert into sales2024 values ('south', 4);
insert into sales2024 values ('west', 0.5);
