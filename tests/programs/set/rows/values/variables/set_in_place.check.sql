select k, a, twice, s from copied order by k;
