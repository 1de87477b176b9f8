create table res(k int, note varchar(10));
insert into res values (1, 'old');
create table nums(id int);
with recursive r(i) as (select 1 union all select i + 1 from r where i < 1000)
insert into nums select i from r;
