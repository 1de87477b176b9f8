select count(*), sum(n), cast(sum(total) as bigint) from totals;
select g, n, cast(total as bigint) from totals where g in (0, 24, 25, 26, 50) order by g;
