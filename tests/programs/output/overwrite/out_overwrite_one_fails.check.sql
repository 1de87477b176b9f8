select x, note from a;
select y from b;
