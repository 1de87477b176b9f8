create table wide(k integer, n numeric, u uuid);
insert into wide values (1, 1e300, null);
insert into wide values (2, 1e400, null);
insert into wide values (3, -1e400, null);
