create table nums(k integer, d double precision, r real, n numeric(6,2));
insert into nums values (1, 1.0000000000000002, 3.4028235e38, 1.25);
insert into nums values (2, 0.30000000000000004, 0.33333334, -2.5);
insert into nums values (3, 2.2250738585072014e-308, 1.1754944e-38, 0);
create table tagged(k integer, d double precision, u uuid);
insert into tagged select k, d, null from nums;
