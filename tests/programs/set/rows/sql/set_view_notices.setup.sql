create table gauges (k integer, level integer);
insert into gauges values (1, 10), (2, 20);
create view loud_gauges as select k, level * 2 as level from gauges;
