SELECT 'low', k, v FROM low ORDER BY k;
SELECT 'high', key, word FROM high ORDER BY key;
SELECT 'every', k, v, tag FROM every ORDER BY k;
