select * from o order by a;
select count(*) from o;
