create table ka(k bytea, v integer);
insert into ka values (decode('01', 'hex'), 1), (decode('0100', 'hex'), 2), (decode('0100', 'hex'), 3),
  (decode('010000', 'hex'), 4), (decode('02', 'hex'), 5);
create table kb(k bytea, v integer);
insert into kb values (decode('00', 'hex'), 10), (decode('01', 'hex'), 11), (decode('010000', 'hex'), 12),
  (decode('0200', 'hex'), 13);
