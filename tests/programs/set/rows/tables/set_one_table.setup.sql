create table people(id integer, name varchar(12), score double precision);
insert into people values (1, 'Ann', 7.5);
insert into people values (2, 'Bo', 12);
insert into people values (3, 'Cy', -0.25);
