create table short(k varchar(2), x integer);
insert into short values ('a ', 1);
insert into short values ('a', 2);
insert into short values ('b', 3);
create table wide(k varchar(4), y integer);
insert into wide values ('a ', 10);
insert into wide values ('b  ', 20);
insert into wide values ('a', 30);
