select orv_rowid_, rtrim(orv_textpackage_) from tally where orv_rowid_ <= 2 order by orv_rowid_;
select count(*) from tally;
select orv_rowid_, rtrim(orv_textthread_) from squares where orv_rowid_ <= 2 order by orv_rowid_;
select count(*) from squares where orv_rowid_ = 4 and length(rtrim(orv_textthread_)) between 20 and 24;
select count(*), sum(sq) from squares_out;
