create table q1(k integer, name varchar(10), amount double precision);
insert into q1 values (1, 'Ann', 10.5);
insert into q1 values (3, 'Cy', 0.1);
create table q2(k integer, name varchar(10), amount double precision);
insert into q2 values (2, 'Bo', 20);
insert into q2 values (3, 'Cy ''2''', 30);
