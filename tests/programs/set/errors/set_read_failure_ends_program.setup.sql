create table readings (note text, at timestamp, flag char);
insert into readings values ('first', 'infinity', 'x');
