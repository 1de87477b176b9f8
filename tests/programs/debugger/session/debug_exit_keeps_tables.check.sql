SELECT count(*), min(k), min(note) FROM res;
