select region, n * 10, cast(total * 4 as integer) from totals order by region;
