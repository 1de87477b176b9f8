select k, length(v), length(t), length(b), substr(t, 8183, 10) from widths order by k;
