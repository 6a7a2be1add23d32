#!/usr/bin/env bash
# Times the headless scan (`lumbrix --scan`) on synthetic libraries:
#   1. 10,000 fresh screenshots in the inbox (indexing, plus the first 5,000 hashes);
#   2. the same library again (the other 5,000 hashes), on one core and on all;
#   3. the same library with nothing left to do;
#   4. a 100,000-shot catalogue with nothing new.
# Prints files per second and peak memory (from /usr/bin/time -v) for each run.
# Usage: bench/scan.sh [build-dir]   (default: build/plain; needs make_library and lumbrix)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/plain}"
lumbrix="$build/src/lumbrix"
make_library="$build/bench/make_library"
for tool in "$lumbrix" "$make_library" /usr/bin/time sqlite3; do
  command -v "$tool" >/dev/null || { echo "scan.sh: missing $tool" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/lumbrix-scan-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cores="$(nproc)"

# Runs `lumbrix --scan` in the home $1; sets seconds and peak_mb.
scan() {
  local home="$1"; shift
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" PATH="$PATH" LC_ALL=C.UTF-8 TZ=UTC \
    /usr/bin/time -v "$@" "$lumbrix" --scan >"$work/out" 2>"$work/time"
  local wall
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")"
  seconds="$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<<"$wall")"
  peak_mb="$(awk '/Maximum resident set size/ { printf "%.0f", $NF / 1024 }' "$work/time")"
}

report() { # label files seconds peak
  awk -v l="$1" -v n="$2" -v s="$3" -v m="$4" \
    'BEGIN { printf "%-46s %7d files %7.2f s %9.0f files/s  peak %4d MB\n", l, n, s, (s > 0 ? n / s : 0), m }'
}

catalogue() { echo "$1/data/Lumbrix/lumbrix.sqlite"; }
save_catalogue() { cp "$(catalogue "$1")"* "$work/"; }
restore_catalogue() { for f in "$work"/lumbrix.sqlite*; do cp "$f" "$(dirname "$(catalogue "$1")")/"; done; }

echo "Lumbrix headless scan benchmark ($cores cores)"

# 1-3: 10,000 fresh screenshots, named as GNOME and KDE name them, in the inbox.
home="$work/home10k"
"$make_library" --out "$home/Desktop" --count 10000 --seed 7 >/dev/null
scan "$home"
report "fresh inbox, index + 5,000 hashes" 10000 "$seconds" "$peak_mb"
save_catalogue "$home"

scan "$home" taskset -c 0
report "unchanged, 5,000 hashes on 1 core" 5000 "$seconds" "$peak_mb"
one_core="$seconds"
restore_catalogue "$home"
scan "$home"
report "unchanged, 5,000 hashes on $cores cores" 5000 "$seconds" "$peak_mb"
all_cores="$seconds"

scan "$home"
report "unchanged, nothing to do" 10000 "$seconds" "$peak_mb"
idle="$seconds"
awk -v h="$all_cores" -v i="$idle" -v one="$one_core" -v c="$cores" 'BEGIN {
  hash = h - i;
  printf "  hashing: %.0f files/s on 1 core, %.0f files/s on %d cores (x%.1f)\n",
         5000 / (one - i), 5000 / hash, c, (one - i) / hash }'
# Indexing without hashing is timed inside the program, where it can be told apart.
if [ -x "$build/bench/store_scan_bench" ]; then
  "$build/bench/store_scan_bench" --benchmark_filter=IndexFresh 2>/dev/null | grep BM_ |
    awk '{ printf "  indexing alone, 10,000 fresh files: %.0f ms, %.0f files/s (target >= 5,000)\n", $2, 10000000 / $2 }'
fi

# 4: 100,000 shots in the library's month folders (1,000 distinct images, the
# rest hard links), all hashed, nothing new.
home="$work/home100k"
"$make_library" --out "$home/Pictures/Lumbrix" --count 100000 --unique 1000 --nested --seed 11 >/dev/null
mkdir -p "$home/Desktop"
scan "$home"
report "100,000 fresh in the library, index + hashes" 100000 "$seconds" "$peak_mb"
# Stand in for the nineteen further runs that would hash the rest.
sqlite3 "$(catalogue "$home")" "UPDATE shots SET phash = 1 WHERE phash = 0"
scan "$home"
report "100,000 unchanged (target < 2 s, < 600 MB)" 100000 "$seconds" "$peak_mb"
start=$(date +%s.%N)
find "$home/Pictures/Lumbrix" -type f -name '*.png' -printf '%s %T@\n' >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "  for comparison, find listing and stat of the same files: %.2f s\n", e - s }'
