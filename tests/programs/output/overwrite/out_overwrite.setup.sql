CREATE TABLE results (k INTEGER, note VARCHAR(10));
INSERT INTO results VALUES (1, 'kept');
