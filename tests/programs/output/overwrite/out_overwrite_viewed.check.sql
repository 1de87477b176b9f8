select item, price from prices order by item;
select item, price from dear order by item;
