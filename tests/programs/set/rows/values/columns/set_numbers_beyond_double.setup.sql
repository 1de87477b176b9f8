create table wide(k integer, n varchar(1100), u varchar(36));
insert into wide values (1, '1e300', null);
insert into wide values (2, '1' || replace(printf('%.400c', '0'), ' ', '0'), null);
insert into wide values (3, '-1' || replace(printf('%.400c', '0'), ' ', '0'), null);
