SELECT count(*), sum(k), min(note), max(note) FROM results;
