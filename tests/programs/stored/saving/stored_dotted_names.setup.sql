create table nums (x double precision);
insert into nums values (1), (2), (3);
