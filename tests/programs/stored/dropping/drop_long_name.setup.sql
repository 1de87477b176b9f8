-- A table of stored packages named with the first 63 characters of the
-- longer name the program drops.
create table readings_from_the_pumping_station_at_the_north_end_of_the_river (orv_rowid_ double precision, orv_checksum_ double precision, orv_textpackage_ char(200));
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (1, 0, 'YALD_STORED_PROGRAM');
