create table many(id integer, v double precision);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 50000)
insert into many select i, i * 0.5 from r;
create table more(id integer, v double precision);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 50000)
insert into more select i, i * 2 from r;
