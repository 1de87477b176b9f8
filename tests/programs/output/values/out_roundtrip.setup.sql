CREATE TABLE source (k INTEGER, big BIGINT, d DOUBLE PRECISION, dec DECIMAL(12,3), dt DATE, tm TIME,
                     ts TIMESTAMP, txt VARCHAR(20), bin VARCHAR(4));
INSERT INTO source VALUES (1, 9223372036854775807, 0.1, -123456789.125, '2024-02-29', '23:59:58',
                           '1999-12-31 23:59:59', 'Zürich "q" it''s', 'ab');
INSERT INTO source VALUES (2, -9223372036854775807, 1e-300, 0.001, '0001-01-01', '00:00:00',
                           '2024-01-02 03:04:05', '日本語', NULL);
INSERT INTO source VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
