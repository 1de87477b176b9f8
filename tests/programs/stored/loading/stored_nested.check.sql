select count(*) from doubler where orv_rowid_ = 1;
select count(*) from quadder where orv_rowid_ = 1;
