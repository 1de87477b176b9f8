create table present(id integer);
insert into present values (1);
