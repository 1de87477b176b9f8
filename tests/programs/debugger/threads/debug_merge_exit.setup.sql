create table a(k int, va int);
create table b(k int, vb int);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 2000)
insert into a select i, i * 2 from r;
with recursive r(i) as (select 1 union all select i + 1 from r where i < 2000)
insert into b select i, i * 3 from r where i % 2 = 0;
