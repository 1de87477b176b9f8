SELECT n, t0, t3, u, m0, m2 FROM out_time_precision ORDER BY n;
