SELECT COUNT(*), COUNT(DISTINCT k), SUM(sq), MIN(k), MAX(k) FROM squares;
SELECT k, sq, word FROM squares WHERE k IN (1, 2, 4999, 5000) ORDER BY k;
