create table gauges (k integer, level integer);
insert into gauges values (1, 10), (2, 20);
create function noisy(v integer) returns integer language plpgsql as $$
begin
  if v > 10 then
    raise warning 'gauge reads % at the top of its scale', v;
  else
    raise notice 'reading gauge %', v;
  end if;
  return v * 2;
end $$;
create view loud_gauges as select k, noisy(level) as level from gauges;
