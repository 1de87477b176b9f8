create table nums(x int, g int);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 5000)
insert into nums select i, i / 100 from r;
