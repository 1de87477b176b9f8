CREATE TABLE secret (s VARCHAR(20));
INSERT INTO secret VALUES ('hidden');
CREATE TABLE hostile ("""a""||(select s from secret)" INTEGER, "b""c" INTEGER, "d"" DESC, (select 1)--" INTEGER, x INTEGER);
INSERT INTO hostile VALUES (1, 2, 10, 3);
INSERT INTO hostile VALUES (4, 1, 20, 5);
