create table mins(b bigint, i integer, s smallint, t smallint);
insert into mins values (-9223372036854775808, -2147483648, -32768, -128);
