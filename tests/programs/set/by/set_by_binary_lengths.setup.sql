create table ka(k varbinary(4), v integer);
insert into ka values (x'01', 1), (x'0100', 2), (x'0100', 3), (x'010000', 4), (x'02', 5);
create table kb(k varbinary(4), v integer);
insert into kb values (x'00', 10), (x'01', 11), (x'010000', 12), (x'0200', 13);
