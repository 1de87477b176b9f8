select count(*) from t2;
