create table vacant(k integer, v double precision);
