create table vals(id integer, i integer, b bigint, d double precision, n decimal(12,3), dt date, tm time, ts timestamp, s varchar(20), c char(5));
insert into vals values (1, 42, 9007199254740993, 0.1, 12345.678, '2024-02-29', '13:45:56', '2024-02-29 13:45:56', 'héllo ''q''', 'ab');
insert into vals values (2, -2147483648, -9223372036854775808, 0.333333333333333314829616256247, -0.001, '1999-12-31', '00:00:00', '1970-01-01 00:00:00', 'ünï "x" €', 'xyzzy');
insert into vals values (3, 2147483647, 9223372036854775807, 1e300, 999999999.999, '0001-01-01', '23:59:59', '9999-12-31 23:59:59', '日本語', 'Zé');
insert into vals values (4, null, null, null, null, null, null, null, null, null);
insert into vals values (5, 0, 0, -2.2250738585072014e-308, 0, '2000-01-01', '12:00:00.5', '2000-01-01 12:00:00.123456', '', '');
