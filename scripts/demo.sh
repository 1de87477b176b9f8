#!/usr/bin/env bash
# Installs what is needed, builds, and runs the command-line host's main
# job: a small SQLite database of sample sales rows (examples/sales.sql),
# examples/region_totals.yald reading them with SET BY and writing one row
# a region to the output table region_totals, and that table shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYALD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
build/bin/yald --version
# The programs run on the embedded SQLite default (a file in a folder of
# its own).
demo_dir=$(mktemp -d)
trap 'rm -rf "$demo_dir"' EXIT
db="$demo_dir/demo.db"
build/bin/yald --db "$db" examples/hello.yald
sqlite3 "$db" < examples/sales.sql
echo "The sample rows (table sales):"
sqlite3 -header -column "$db" 'SELECT * FROM sales ORDER BY region, item'
build/bin/yald --db "$db" examples/region_totals.yald
echo "The output table (region_totals):"
sqlite3 -header -column "$db" 'SELECT region, orders, total FROM region_totals ORDER BY region'
