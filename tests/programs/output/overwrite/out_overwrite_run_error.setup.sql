create table nums(id bigint, big bigint);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 4000)
insert into nums select i, case when i = 3000 then 9223372036854775807 else i end from r;
create table results(k integer, note varchar(10));
with recursive r(i) as (select 1 union all select i + 1 from r where i < 4999)
insert into results select i, 'old' from r;
