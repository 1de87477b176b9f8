-- SQLite keeps these doubles as they were given in the DECIMAL column, and
-- their shortest texts are longer than the column's digits leave room for.
create table amounts(k integer, amt decimal(12,2), held decimal(12,2));
insert into amounts values (1, -265.59000000000003, -265.59000000000003);
insert into amounts values (2, 0.1 + 0.2, 0.1 + 0.2);
insert into amounts values (3, -250.42000000000002, 1e-7);
insert into amounts values (4, 70.37, 12345678.91);
insert into amounts values (5, null, -0.004999999999999999);
