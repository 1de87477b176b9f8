create table wide(k integer, n varchar(1100), u varchar(36));
insert into wide values (1, '1e300', null);
insert into wide values (2, '-17' || replace(printf('%.307c', '0'), ' ', '0'), null);
insert into wide values (3, 'Infinity', null);
insert into wide values (4, '0.' || replace(printf('%.1000c', '3'), ' ', '3'), null);
insert into wide values (5, '0.' || replace(printf('%.399c', '0'), ' ', '0') || '1', null);
insert into wide values (6, '2.5', null);
create table plain(k integer, n varchar(1100));
insert into plain select k + 10, n from wide;
