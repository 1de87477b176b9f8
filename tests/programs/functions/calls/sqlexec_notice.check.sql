select count(*) from marks;
