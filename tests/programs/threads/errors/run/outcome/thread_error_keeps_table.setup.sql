create table nums(x integer);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 6000)
insert into nums select i from r;
create table results(k integer, note varchar(10));
insert into results values (1, 'old'), (2, 'old');
