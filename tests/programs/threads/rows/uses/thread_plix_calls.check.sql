select count(*), count(distinct x),
       sum(case when y = 3 * x then 1 else 0 end),
       sum(case when tg = '[' || name || ':' || x || ']' then 1 else 0 end),
       sum(case when b = x + 5 then 1 else 0 end),
       sum(case when bs = name || '+' then 1 else 0 end)
from plix_rows;
