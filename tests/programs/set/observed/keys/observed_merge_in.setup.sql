create table a(id integer, v double precision, note varchar(20));
insert into a values (1, 1.5, 'first of a');
insert into a values (2, 2.5, 'second of a');
insert into a values (4, 4.5, 'last of a');
create table b(id integer, w varchar(8), tag varchar(20));
insert into b values (2, 'two', 'second of b');
insert into b values (3, 'three', 'third of b');
insert into b values (4, 'four', 'last of b');
