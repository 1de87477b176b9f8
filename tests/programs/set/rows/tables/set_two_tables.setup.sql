create table jan(id integer, amount double precision, note varchar(10));
insert into jan values (1, 10, 'first');
insert into jan values (2, 20, 'second');
create table feb(id integer, amount double precision, extra integer);
insert into feb values (3, 30, 7);
insert into feb values (4, 40, null);
