-- The stored package of stored_load in a table whose name is the first 63
-- characters of the longer names the program gives its packages.
create table readings_from_the_pumping_station_at_the_north_end_of_the_river (orv_rowid_ double precision, orv_checksum_ double precision, orv_textpackage_ char(200));
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (5, 67132150532.0, 'UECCZ7YA7YNTXI2YNQSYSGPHYH6UKHHQIKQDDKPB2MAXOANWKPODTOXYZ4SZT6AZRFS5ZPXIJIT24RDIUV6FTWRDCJDO2===');
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (4, 55497308336.0, 'YCVU3FYT55SDWZP3SBIGNT3PJBOMCRLVSZ5HWNZK43RBZL7CGGUFLZ4AKNZG6ZROYDTRPUU4QXC3LSELCSVBWSHY7VPJZYL3JCCO2MTVVAMVYRHLDJASAUORGANIGJXIWX32VM7CONEZFPAKCB2EQWK77IB6L5SS6ZTWOFQBOXNW3YGYQLW75VKPYLLSYJGSVDHTB7AE');
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (3, 47335105185.0, '183');
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (2, 60987836285.0, '1.0');
insert into readings_from_the_pumping_station_at_the_north_end_of_the_river values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
