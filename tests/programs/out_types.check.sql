SELECT ti, si, i, bi, r, d, tiny, dc, c, vc, nc, nv, miss, nul, vnul FROM out_types;
SELECT CASE WHEN d = 0.1 AND tiny > 0 THEN 'same bits' ELSE 'changed' END FROM out_types;
