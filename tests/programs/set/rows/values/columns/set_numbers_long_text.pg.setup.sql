create table wide(k integer, n numeric, u uuid);
insert into wide values (1, 1e300, null);
insert into wide values (2, -17 * 1e307, null);
insert into wide values (3, 'Infinity', null);
insert into wide values (4, round(1::numeric / 3, 1000), null);
insert into wide values (5, 1e-400, null);
insert into wide values (6, 2.5, null);
create table plain(k integer, n numeric);
insert into plain select k + 10, n from wide;
