create table readings ("Site Name" varchar(10), level integer);
insert into readings values ('north', 1);
