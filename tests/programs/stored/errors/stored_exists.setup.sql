create table tally(kept int);
insert into tally values (7);
create table nums(x double precision);
insert into nums values (1);
