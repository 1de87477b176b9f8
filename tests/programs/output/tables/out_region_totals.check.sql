SELECT region, orders, total FROM region_totals ORDER BY region;
