create table idx (k integer);
insert into idx values (1);
insert into idx values (5);
insert into idx values (0);
insert into idx values (3);
