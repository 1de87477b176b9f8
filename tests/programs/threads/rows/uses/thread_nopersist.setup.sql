create table nums(x double precision);
insert into nums values (2), (4);
