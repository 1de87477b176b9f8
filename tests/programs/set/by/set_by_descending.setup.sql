create table words1(k integer, w varchar(8));
insert into words1 values (1, 'apple');
insert into words1 values (2, 'Zebra');
insert into words1 values (2, 'été');
create table words2(k integer, w varchar(8));
insert into words2 values (1, 'Apple');
insert into words2 values (2, 'zebra');
insert into words2 values (3, 'b');
