SELECT k, txt, n FROM copy ORDER BY k;
SELECT COUNT(*) FROM copy c JOIN source s ON s.k = c.k
 WHERE (c.txt = s.txt OR (c.txt IS NULL AND s.txt IS NULL))
   AND (c.n = s.n OR (c.n IS NULL AND s.n IS NULL));
