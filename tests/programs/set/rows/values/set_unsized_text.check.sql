select k, length(v), length(t), length(b), substr(t, 4991, 10) from widths order by k;
