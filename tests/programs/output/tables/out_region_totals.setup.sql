-- Sample rows for examples/region_totals.yald: the sales of a few regions.
CREATE TABLE sales (region VARCHAR(8), item VARCHAR(12), amount DOUBLE PRECISION);
INSERT INTO sales VALUES ('north', 'apples', 12.5);
INSERT INTO sales VALUES ('south', 'pears', 4.25);
INSERT INTO sales VALUES ('north', 'plums', 7.0);
INSERT INTO sales VALUES ('east', 'apples', 3.0);
INSERT INTO sales VALUES ('south', 'figs', 10.0);
INSERT INTO sales VALUES ('north', 'pears', 1.5);
