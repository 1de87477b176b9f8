create table readings_from_the_pumping_station_at_the_north_end_of_the_river (k integer);
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (7), (8);
