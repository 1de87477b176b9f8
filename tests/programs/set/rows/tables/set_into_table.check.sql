select k, name, amount, doubled from totals order by k, amount;
