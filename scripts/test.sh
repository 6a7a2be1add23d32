#!/usr/bin/env bash
# Installs what is missing, builds Lumbrix twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs the whole test suite in both under a
# virtual X server. Exits non-zero when any build or test fails.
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

run_suite "$here/build/plain"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$here/build/sanitize" -DLUMBRIX_SANITIZE=ON -DLUMBRIX_BUILD_BENCH=OFF
echo "All tests passed in both builds."
