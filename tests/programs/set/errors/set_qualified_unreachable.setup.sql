create table people (name varchar(10));
insert into people values ('ann');
