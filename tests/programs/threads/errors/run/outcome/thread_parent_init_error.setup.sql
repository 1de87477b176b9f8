create table nums(x int, name varchar(10));
with recursive r(i) as (select 1 union all select i + 1 from r where i < 5000)
insert into nums select i, 'n' || (i % 7) from r;
