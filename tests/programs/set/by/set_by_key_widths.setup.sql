create table w1(k1 smallint);
insert into w1 values (-128), (-128), (-127), (1), (1), (127);
create table w2(k2 smallint);
insert into w2 values (1), (1), (256), (257), (257), (513);
create table w4(k4 integer);
insert into w4 values (1), (1), (16777216), (16777217), (16777217), (33554433);
create table w8(k8 bigint);
insert into w8 values (1), (1), (4294967297), (4294967298), (4294967298), (9223372036854775807);
create table wd(kd double precision);
insert into wd values (1.0), (1.0), (1.0000000000000002), (2.0), (2.0), (2.0000000000000004);
create table wc(kc char(4));
insert into wc values ('abca'), ('abca'), ('abcb'), ('bbcb'), ('bbcb'), ('bbcc');
create table wv(kv varchar(6));
insert into wv values ('ab'), ('ab'), ('abc'), ('abd'), ('abd'), ('bbd');
create table wdts(kdt date, ktm time, kts timestamp);
insert into wdts values ('2024-01-01', '10:00:00', '2024-01-01 10:00:00'), ('2024-01-01', '10:00:00', '2024-01-01 10:00:00'),
  ('2024-01-02', '10:00:00', '2024-01-01 10:00:00'), ('2024-01-02', '10:00:00.5', '2024-01-01 10:00:00'),
  ('2024-01-02', '10:00:00.5', '2024-01-01 10:00:00.000001'), ('2024-02-02', '10:00:00.5', '2024-01-01 10:00:00.000001');
