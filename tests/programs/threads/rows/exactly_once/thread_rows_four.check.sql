select name, count(*), count(distinct x), sum(x), sum(sq), sum(tag), min(x), max(x) from squares_out group by name order by name;
