-- The AES rows of a thread evens as they were stored before a text was
-- bound to its table: sound rows, a sound tag, nothing that says where
-- they belong.
create table nums(x double precision);
insert into nums values (1), (2), (3), (4), (5), (6);
create table evens (orv_rowid_ double precision, orv_checksum_ double precision, orv_textthread_ char(200));
insert into evens values (6, 19720544903.0, 'UXWTGFVDGDRXZNRRQCZZ6MXD52QKSJZ46M7LNYXMO4T5N7KQZ5U26EX7IMRC6F6FEHG4TS6ASYBYHTVDT7PWDBYFT3ZDNG2POV433ZDAQS5NWUH4');
insert into evens values (5, 7583898344.0, '5OZRNTQJRYK27HJZBYKPNKTCOVJTGRW33JWBIBTBK2SOODHG2DRIZ6NJFXNM5U2X5XLBAEVRT3AIUSX2UAHIL2A5YL72EPAJGJTYRSEMDHNGPVQD4I6CXGDHSY7MN5KQIJYYQ6C3PCIXNXYVSDBSIPB424ZHNCRF2P4YXTZKUDSZ3V6D7FT57SIGMBMOVH5TJHY26G2M');
insert into evens values (4, 3675795902.0, '506536249367393061934901');
insert into evens values (3, 66204931168.0, '195');
insert into evens values (2, 60987836285.0, '1.1');
insert into evens values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
