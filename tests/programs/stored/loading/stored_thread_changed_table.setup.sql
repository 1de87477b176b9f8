-- The thread doubled, stored earlier (proprietary cipher) when its input
-- amounts had the column amount, which has since been renamed price.
create table amounts (price double precision);
insert into amounts values (1.5), (4);
create table doubled (orv_rowid_ double precision, orv_checksum_ double precision, orv_textthread_ char(200));
insert into doubled values (1, 12841319141.0, 'YALD_STORED_PROGRAM');
insert into doubled values (2, 60987836285.0, '1.0');
insert into doubled values (3, 16708945757.0, '159');
insert into doubled values (4, 51522928401.0, 'KFT7AEKCN52OSZUZJ2WR2FKPXRLOKABUH5RJE7RDBY2QX3SEB6X4O63I3CTQ7V3HXOE2DQC3UVZ33ICEIVTFWFEX2Q5CLSPKPG7HOCGMFMPJJP5QXKTAWW2XCZBIQYYY5WTLZHIYFEVFJVT2FMXZZYOAZTZVDTYCQ23MNKVP5MFOJGBUH5UT2POLEYJ6OYXBZS6UUSW3');
insert into doubled values (5, 3539136106.0, 'G66AS4QG6AGQUHFJMPUIZLZG2WW2PT3KKA34NLLKMVP62ERC4DF7IWA=');
