SELECT ti, si, i, bi, r, d, tiny, dc, c, vc, nc, nv FROM out_types;
SELECT bin, vbin, dt, tm, ts, ts3, miss, nul, vnul, dnul FROM out_types;
SELECT CASE WHEN d = 0.1 AND tiny > 0 THEN 'same bits' ELSE 'changed' END FROM out_types;
