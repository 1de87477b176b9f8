create table CustOrders (Id integer, Amount double precision);
insert into CustOrders values (1, 2.5);
