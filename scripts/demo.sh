#!/usr/bin/env bash
# Installs what is needed, builds, and runs the command-line host's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYALD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
build/bin/yald --version
# The sample program runs on the embedded SQLite default (a file in a
# folder of its own).
demo_dir=$(mktemp -d)
trap 'rm -rf "$demo_dir"' EXIT
build/bin/yald --db "$demo_dir/demo.db" examples/hello.yald
