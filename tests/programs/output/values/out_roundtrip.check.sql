SELECT k, big, d, dec, dt, tm, ts, txt FROM copy ORDER BY k;
SELECT COUNT(*) FROM copy c JOIN source s ON s.k = c.k
 WHERE (c.big = s.big OR (c.big IS NULL AND s.big IS NULL))
   AND (c.d = s.d OR (c.d IS NULL AND s.d IS NULL))
   AND (c.txt = s.txt OR (c.txt IS NULL AND s.txt IS NULL));
