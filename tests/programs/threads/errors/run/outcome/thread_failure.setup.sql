create table nums(x bigint);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 200)
insert into nums select case when i = 150 then 9223372036854775807 else i end from r;
