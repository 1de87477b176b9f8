select count(*), sum(k) from readings_from_the_pumping_station_at_the_north_end_of_the_river;
