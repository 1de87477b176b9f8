create table marks (m integer);
