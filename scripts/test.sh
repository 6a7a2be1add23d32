#!/usr/bin/env bash
# Installs what is missing, builds Lumbrix twice (plain in build/test, and with
# AddressSanitizer and UndefinedBehaviorSanitizer in build/sanitize) and runs the
# whole test suite in both under a virtual X server. Exits non-zero when any
# build or test fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"

run_suite() {
  local build="$1"
  shift
  bash "$here/scripts/build.sh" "$build" "$@"
  (cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
     ctest --output-on-failure --timeout 300 -j "$(nproc)")
}

# The tests need neither debug information, which nearly doubles each unit's
# compile time, nor the benchmarks; build/plain (scripts/run.sh, the benchmarks)
# keeps both. Unity builds compile each target's units in batches, sharing the work
# on the headers and templates they have in common.
run_suite "$here/build/test" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DLUMBRIX_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$here/build/sanitize" -DLUMBRIX_SANITIZE=ON -DLUMBRIX_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
echo "All tests passed in both builds."
