create table moods(e varchar(10), iv varchar(20), n integer);
insert into moods values ('happy', '1 day', 1), ('sad', '02:00:00', 2), ('ok', '1 day', 3), ('happy', '02:00:00', 4), ('happy', '1 day', 5), (null, null, 6);
