select rtrim(orv_textpackage_) from "rate ""x"".v2" where orv_rowid_ = 1;
select rtrim(orv_textthread_) from "sq.""rows""" where orv_rowid_ = 1;
