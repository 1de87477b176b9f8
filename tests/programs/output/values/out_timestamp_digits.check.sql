SELECT t0, t1, t2, t3, t4 FROM out_timestamp_digits ORDER BY t0;
SELECT t5, t6, t7, t8, t9 FROM out_timestamp_digits ORDER BY t0;
