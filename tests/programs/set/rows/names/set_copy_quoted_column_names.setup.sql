CREATE TABLE secret (s VARCHAR(20));
INSERT INTO secret VALUES ('hidden');
CREATE TABLE hostile ("""s"" TEXT); DROP TABLE secret; SELECT 1 --""" INTEGER, """y""" INTEGER, x INTEGER, """x""" INTEGER);
INSERT INTO hostile VALUES (1, 2, 3, 4);
