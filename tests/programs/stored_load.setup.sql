-- A package and a thread program stored earlier by another run (the
-- package with the proprietary cipher, the thread with AES), their rows
-- written last to first.
create table nums(x double precision);
insert into nums values (1), (2), (3), (4), (5), (6);
create table scaler (orv_rowid_ double precision, orv_checksum_ double precision, orv_textpackage_ char(200));
insert into scaler values (5, 67132150532.0, 'UECCZ7YA7YNTXI2YNQSYSGPHYH6UKHHQIKQDDKPB2MAXOANWKPODTOXYZ4SZT6AZRFS5ZPXIJIT24RDIUV6FTWRDCJDO2===');
insert into scaler values (4, 55497308336.0, 'YCVU3FYT55SDWZP3SBIGNT3PJBOMCRLVSZ5HWNZK43RBZL7CGGUFLZ4AKNZG6ZROYDTRPUU4QXC3LSELCSVBWSHY7VPJZYL3JCCO2MTVVAMVYRHLDJASAUORGANIGJXIWX32VM7CONEZFPAKCB2EQWK77IB6L5SS6ZTWOFQBOXNW3YGYQLW75VKPYLLSYJGSVDHTB7AE');
insert into scaler values (3, 47335105185.0, '183');
insert into scaler values (2, 60987836285.0, '1.0');
insert into scaler values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
create table evens (orv_rowid_ double precision, orv_checksum_ double precision, orv_textthread_ char(200));
insert into evens values (6, 19720544903.0, 'UXWTGFVDGDRXZNRRQCZZ6MXD52QKSJZ46M7LNYXMO4T5N7KQZ5U26EX7IMRC6F6FEHG4TS6ASYBYHTVDT7PWDBYFT3ZDNG2POV433ZDAQS5NWUH4');
insert into evens values (5, 7583898344.0, '5OZRNTQJRYK27HJZBYKPNKTCOVJTGRW33JWBIBTBK2SOODHG2DRIZ6NJFXNM5U2X5XLBAEVRT3AIUSX2UAHIL2A5YL72EPAJGJTYRSEMDHNGPVQD4I6CXGDHSY7MN5KQIJYYQ6C3PCIXNXYVSDBSIPB424ZHNCRF2P4YXTZKUDSZ3V6D7FT57SIGMBMOVH5TJHY26G2M');
insert into evens values (4, 3675795902.0, '506536249367393061934901');
insert into evens values (3, 66204931168.0, '195');
insert into evens values (2, 60987836285.0, '1.1');
insert into evens values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
