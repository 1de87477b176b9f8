SELECT s FROM secret;
SELECT """s"" TEXT); DROP TABLE secret; SELECT 1 --""", """y""", x, """x""" FROM copy1;
