create table steps(x int);
insert into steps values (1), (2), (3), (4), (5), (6), (7), (8), (30), (40);
