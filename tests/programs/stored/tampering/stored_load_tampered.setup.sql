-- The stored thread of stored_load with one character of its enciphered
-- text changed and the row's checksum made to fit: the checksum passes,
-- the cipher's tag does not.
create table nums(x double precision);
insert into nums values (1), (2), (3), (4), (5), (6);
create table scaler (orv_rowid_ double precision, orv_checksum_ double precision, orv_textpackage_ char(200));
insert into scaler values (5, 67132150532.0, 'UECCZ7YA7YNTXI2YNQSYSGPHYH6UKHHQIKQDDKPB2MAXOANWKPODTOXYZ4SZT6AZRFS5ZPXIJIT24RDIUV6FTWRDCJDO2===');
insert into scaler values (4, 55497308336.0, 'YCVU3FYT55SDWZP3SBIGNT3PJBOMCRLVSZ5HWNZK43RBZL7CGGUFLZ4AKNZG6ZROYDTRPUU4QXC3LSELCSVBWSHY7VPJZYL3JCCO2MTVVAMVYRHLDJASAUORGANIGJXIWX32VM7CONEZFPAKCB2EQWK77IB6L5SS6ZTWOFQBOXNW3YGYQLW75VKPYLLSYJGSVDHTB7AE');
insert into scaler values (3, 47335105185.0, '183');
insert into scaler values (2, 60987836285.0, '1.0');
insert into scaler values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
create table evens (orv_rowid_ double precision, orv_checksum_ double precision, orv_textthread_ char(200));
insert into evens values (6, 39253572918.0, 'DOBY3NRXMU5JQSST2QYHDTON2ABWLAFOGERSJCHLEWIUW5AOIQDUG7ZNUQE5VZXBGDLXWVNG56WIKNVDK7T5GGI3Y77YVO4APWA44KHMDFHHFOFECC47IAMOHR2PMEIYHL3T7NBO3AYUQTUFN4G3T3I73SE2IJA=');
insert into evens values (5, 11622424976.0, 'BJET2OTDXA4QGUHHNQ2QTQWA5ZDQKQQ4QTGC4E6MFWMYNEM6SGSZYSPHWZ4DWKDB4OGNDN6H6QOQPKENQGENC6SYWNLKK46ZAHFT7PHZBDUPFAOCA2VYF7HSUMSQ32PUHZTCHFV2YNDDNOYA5GRBE5W26OTAYKJT3SCGU4YF6UCBV2H3YMYWGMJZFK2N5XRWAKLO736A');
insert into evens values (4, 11235475561.0, '4186208027242958311047');
insert into evens values (3, 24665124962.0, '224');
insert into evens values (2, 60987836285.0, '1.1');
insert into evens values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
