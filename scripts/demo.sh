#!/usr/bin/env bash
# Installs what is needed, builds, and runs the command-line host's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYALD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/yald --version
