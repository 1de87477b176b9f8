select id, k, x, s, d from copy order by id;
