create table a(k1 integer, k2 integer, x varchar(4));
insert into a values (1, 1, 'a1'), (1, 1, 'a2'), (1, 1, 'a3'), (1, 2, 'a4'), (2, 1, 'a5'), (2, 1, 'a6'), (2, 2, 'a7');
create table b(k1 integer, k2 integer, y varchar(4), z double precision);
insert into b values (1, 1, 'b1', 1.5), (1, 2, 'b2', 2.5), (1, 3, 'b3', 3.5), (2, 1, 'b4', 4.5), (2, 2, 'b5', 5.5), (2, 2, 'b6', 6.5), (3, 1, 'b7', 7.5);
