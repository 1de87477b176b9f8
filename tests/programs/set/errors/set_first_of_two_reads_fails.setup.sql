create table wide (x varchar(10));
insert into wide values ('1');
insert into wide values ('abc');
create table plain (y varchar(10));
insert into plain values ('2');
insert into plain values ('3');
insert into plain values ('4');
