create table t("MixedCase" int, v int);
insert into t values (2, 1);
