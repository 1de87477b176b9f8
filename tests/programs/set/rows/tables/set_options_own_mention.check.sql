SELECT sku, p, cost FROM stock ORDER BY sku;
