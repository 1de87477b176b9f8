SELECT x FROM other;
CREATE TABLE tally (x integer);
INSERT INTO tally VALUES (3);
SELECT x FROM tally;
