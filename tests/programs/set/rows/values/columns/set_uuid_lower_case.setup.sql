create table tags(k integer, u uuid, w uuid);
insert into tags values (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 'ffffffff-abcd-ef01-2345-6789abcdef00');
insert into tags values (2, null, '00000000-0000-0000-0000-00000000000a');
create table names(k integer, u varchar(36), w varchar(40));
insert into names select k, u, w from tags;
