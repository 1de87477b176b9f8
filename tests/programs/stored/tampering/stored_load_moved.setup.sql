-- The AES rows of the stored thread evens (as stored_load holds them)
-- copied into the table of another thread program, odds: the rows are
-- sound, their text is bound to evens.
create table nums(x double precision);
insert into nums values (1), (2), (3), (4), (5), (6);
create table odds (orv_rowid_ double precision, orv_checksum_ double precision, orv_textthread_ char(200));
insert into odds values (6, 39253572918.0, 'DOBY3NRXMU5JQSST2QYHDTON2ABWLAFOGERSJCHLEWIUW5AOIQDUG7ZNUQE5VZXBGDLXWVNG56WIKNVDK7T5GGI3Y77YVO4APWA44KHMDFHHFOFECC47IAMOHR2PMEIYHL3T7NBO3AYUQTUFN4G3T3I73SE2IJA=');
insert into odds values (5, 14459254192.0, 'MJET2OTDXA4QGUHHNQ2QTQWA5ZDQKQQ4QTGC4E6MFWMYNEM6SGSZYSPHWZ4DWKDB4OGNDN6H6QOQPKENQGENC6SYWNLKK46ZAHFT7PHZBDUPFAOCA2VYF7HSUMSQ32PUHZTCHFV2YNDDNOYA5GRBE5W26OTAYKJT3SCGU4YF6UCBV2H3YMYWGMJZFK2N5XRWAKLO736A');
insert into odds values (4, 11235475561.0, '4186208027242958311047');
insert into odds values (3, 24665124962.0, '224');
insert into odds values (2, 60987836285.0, '1.1');
insert into odds values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
