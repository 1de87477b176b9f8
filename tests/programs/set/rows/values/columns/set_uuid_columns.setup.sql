create table tags(k integer, u uuid, v uuid, note varchar(10));
create table hits(k integer, n integer);
insert into tags values (1, '00000000-0000-0000-0000-000000000001', '00000000-0000-0000-0000-000000000002', 'one');
insert into tags values (2, null, null, 'two');
insert into hits values (1, 10);
insert into hits values (3, 30);
