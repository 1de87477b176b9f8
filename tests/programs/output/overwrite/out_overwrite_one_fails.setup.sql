create table a(x integer, note varchar(8));
insert into a values (7, 'old');
create table bb(y integer);
insert into bb values (2);
create view b as select y from bb;
