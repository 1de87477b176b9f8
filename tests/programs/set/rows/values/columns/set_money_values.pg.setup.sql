create table prices(k integer, m money, t money);
insert into prices values (1, 1234567.89, 1234567.89);
insert into prices values (2, -0.01, -0.01);
insert into prices values (3, 0, 0);
insert into prices values (4, null, null);
