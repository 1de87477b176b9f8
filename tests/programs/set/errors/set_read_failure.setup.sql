create table nums(id bigint, big bigint);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 10000)
insert into nums select i, case when i = 9000 then 9223372036854775807 else i end from r;
