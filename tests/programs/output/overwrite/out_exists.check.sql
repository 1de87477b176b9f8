SELECT k, note FROM results;
