select count(*) from measures;
