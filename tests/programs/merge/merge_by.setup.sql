create table cust(id integer, name varchar(8));
insert into cust values (1, 'Ann');
insert into cust values (2, 'Bo');
insert into cust values (4, 'Di');
create table orders(id integer, item varchar(8), qty integer);
insert into orders values (1, 'pen', 3);
insert into orders values (2, 'ink', 1);
insert into orders values (2, 'pad', 2);
insert into orders values (3, 'cap', 5);
