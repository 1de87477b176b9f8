select k, next, later, fromnum, fromdt from shifted order by k;
