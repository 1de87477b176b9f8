create table east(region varchar(4), k integer, qty integer);
insert into east values ('e', 1, 10);
insert into east values ('e', 2, 20);
insert into east values ('e', 2, 21);
insert into east values ('e', 4, 40);
create table west(region varchar(4), k integer, qty integer);
insert into west values ('w', 2, 200);
insert into west values ('w', 3, 300);
insert into west values ('w', 3, 301);
