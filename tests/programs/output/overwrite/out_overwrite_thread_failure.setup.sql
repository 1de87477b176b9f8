create table nums(x bigint);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 6000)
insert into nums select case when i = 5000 then 9223372036854775807 else i end from r;
create table results(k integer, note varchar(10));
with recursive r(i) as (select 1 union all select i + 1 from r where i < 4999)
insert into results select i, 'old' from r;
