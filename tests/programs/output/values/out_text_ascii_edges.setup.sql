CREATE TABLE source (k INTEGER, txt VARCHAR(40), n INTEGER);
INSERT INTO source VALUES (1, 'abcdefghijkl', 1);
INSERT INTO source VALUES (2, 'ébcdefghijklmnop', 2);
INSERT INTO source VALUES (3, 'abcdefghijklmnopé', 3);
INSERT INTO source VALUES (4, 'abcdefghijklmnopqrstuvwxyz012345€x', 4);
INSERT INTO source VALUES (5, 'abcdefg~', 5);
INSERT INTO source VALUES (6, 'ÿ', 6);
INSERT INTO source VALUES (7, 'abcdefghij😀', 7);
INSERT INTO source VALUES (8, NULL, NULL);
