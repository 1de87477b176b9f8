create table src(k integer, v varchar, t text, b bpchar);
with recursive r(n, s) as (
  select 1, cast('abcdefghij' as text)
  union all
  select n + 1, s || s from r where n < 11)
insert into src select 1, substr(s, 1, 1000), substr(s, 1, 8192), substr(s, 1, 300) from r where n = 11;
insert into src values (2, 'short', 'x', 'y');
