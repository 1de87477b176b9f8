select count(*), sum(rows), sum(s), min(rows), max(rows), count(distinct grp) from group_totals;
select grp, s, rows from group_totals where grp in (0, 1, 96) order by grp;
