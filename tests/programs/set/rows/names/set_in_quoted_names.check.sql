SELECT * FROM in_flags ORDER BY "k""ey";
