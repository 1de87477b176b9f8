select k,
       case when z is null then 'null' else 'value' end,
       case when big is null then 'null' when big > 1e308 then 'infinite' else 'value' end,
       case when r is null then 'null' else 'value' end
  from nans order by k;
