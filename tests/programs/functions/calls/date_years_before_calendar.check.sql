select k, next, later from shifted order by k;
