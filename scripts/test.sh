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
# compile time, nor the benchmarks, nor -O2's slower code generation: the time
# they spend is in the libraries they call. build/plain (scripts/run.sh, the
# benchmarks) keeps all three. Unity builds compile each target's units in
# batches of 8, sharing the work on the headers and templates they have in common.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)
run_suite "$here/build/test" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DLUMBRIX_BUILD_BENCH=OFF "${unity[@]}"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$here/build/sanitize" -DLUMBRIX_SANITIZE=ON -DLUMBRIX_BUILD_BENCH=OFF "${unity[@]}"
echo "All tests passed in both builds."
