select * from part1 order by id;
select * from part2 order by id;
