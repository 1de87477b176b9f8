CREATE TABLE "l'e""ft" ("k""ey" INTEGER, v VARCHAR(4));
INSERT INTO "l'e""ft" VALUES (1, 'a');
INSERT INTO "l'e""ft" VALUES (2, 'b');
CREATE TABLE "ri]ght" ("k""ey" INTEGER, v VARCHAR(4));
INSERT INTO "ri]ght" VALUES (3, 'c');
