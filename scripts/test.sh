#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers and runs every test,
# then builds and runs them once more optimised.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
build=${YALD_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYALD_SANITIZE=${YALD_SANITIZE:-ON} -DYALD_TESTS=ON \
  -DYALD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${YALD_JOBS:-$(nproc)}"
# Servers the tests use (PostgreSQL for the tests labelled pg) are started here.
if [ -x scripts/pg_test_server.sh ]; then
  # shellcheck disable=SC1091
  source scripts/pg_test_server.sh
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "${YALD_JOBS:-$(nproc)}" "$@"

# One optimised build with its tests (RelWithDebInfo, no sanitizers): the
# tests build with -Werror here too, and what -O2 does to the code is run
# once.
release=${YALD_RELEASE_BUILD:-build-release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYALD_SANITIZE=OFF -DYALD_TESTS=ON \
  -DYALD_BENCH=OFF >/dev/null
cmake --build "$release" -j "${YALD_JOBS:-$(nproc)}"
ctest --test-dir "$release" --output-on-failure -j "${YALD_JOBS:-$(nproc)}" "$@"

# The reader-thread tests and the thread programs once more under
# ThreadSanitizer: a second build of the reader, its tests and the host.
tsan=${YALD_TSAN_BUILD:-build-tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYALD_SANITIZE=OFF -DYALD_TSAN=ON -DYALD_TESTS=ON \
  -DYALD_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "${YALD_JOBS:-$(nproc)}" --target test_pelto pelto vexa yald
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$tsan" --output-on-failure -j "${YALD_JOBS:-$(nproc)}" -L "pelto|threads"

# The sort thread, the sort extension, the thread runtime and the function
# library's random streams (drawn from several threads) under
# ThreadSanitizer as well.
cmake --build "$tsan" -j "${YALD_JOBS:-$(nproc)}" --target test_runtime test_kernel test_driver
ctest --test-dir "$tsan" --output-on-failure -j "${YALD_JOBS:-$(nproc)}" \
  -R '^(SortThread|Qvesort|Getter|Queues|Thread|Tracker|FunctionLibrary)\.|^Backends/(ThreadSetRun|InDatabaseRun|InDatabaseFailure)\.'
