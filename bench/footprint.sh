#!/usr/bin/env bash
# Resident memory of the companion (`lumbrix-menubar`) over time, beside the
# `tesseract` command's peak on the same screenshots:
#   1. a backlog of N fresh screenshots (default 1,000) in the watched inbox:
#      the companion indexes, hashes and reads them all; printed: the peak while
#      it works, the size when the backlog ends and a minute later
#      (targets: peak < 250 MB, < 120 MB idle);
#   2. a library of 100,000 catalogued shots, all read (target: < 450 MB idle).
# The companion runs offscreen with its own home, so nothing of the user's is touched.
# Usage: bench/footprint.sh [build-dir] [backlog]   (default build/plain, 1000)
#   FOOTPRINT_SKIP_LARGE=1   only the backlog run
#   FOOTPRINT_IDLE=s         seconds to watch after the backlog (default 60)
#   FOOTPRINT_ENV="A=1 B=2"  more environment for the companion
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/plain}"
backlog="${2:-1000}"
idle_seconds="${FOOTPRINT_IDLE:-60}"
lumbrix="$build/src/lumbrix"
companion="$build/src/lumbrix-menubar"
make_library="$build/bench/make_library"
for tool in "$lumbrix" "$companion" "$make_library" /usr/bin/time sqlite3 tesseract; do
  command -v "$tool" >/dev/null || { echo "footprint.sh: missing $tool" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/lumbrix-footprint.XXXXXX")"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

catalogue() { echo "$1/data/Lumbrix/lumbrix.sqlite"; }
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0; }
count() { sqlite3 -cmd ".timeout 5000" "$(catalogue "$1")" "$2" 2>/dev/null || echo "?"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# Runs a program of the build in the home $1 with nothing of the caller's environment.
in_home() {
  local home="$1"; shift
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  ${exec_in_home:+exec} env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" PATH="$PATH" LC_ALL=C.UTF-8 TZ=UTC \
    QT_QPA_PLATFORM=offscreen ${FOOTPRINT_ENV:-} "$@"
}

start_companion() {
  (exec_in_home=1 in_home "$1" "$companion" >"$work/companion.out" 2>&1) &
  pid=$!
}

stop_companion() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

echo "Lumbrix companion footprint ($(nproc) cores, load $(load) at start)"

# 1. The backlog.
home="$work/backlog"
"$make_library" --out "$home/Desktop" --count "$backlog" --seed 5 >/dev/null
pending_sql="SELECT (SELECT count(*) FROM shots WHERE ocrDone = 0), (SELECT count(*) FROM shots WHERE phash = 0),
                    (SELECT count(*) FROM shots WHERE codesDone = 0), (SELECT count(*) FROM shots)"
start_companion "$home"
began=$(date +%s)
peak=0; last_report=0; stalled_hashes=""; nudges=0
printf '%8s %8s %8s %8s %8s %8s %6s\n' "seconds" "RSS MB" "shots" "to read" "to hash" "codes" "load"
while :; do
  sleep 1
  kill -0 "$pid" 2>/dev/null || { echo "footprint.sh: the companion ended early:" >&2; cat "$work/companion.out" >&2; exit 1; }
  now=$(( $(date +%s) - began ))
  rss=$(rss_mb "$pid"); [ "$rss" -gt "$peak" ] && peak=$rss
  [ $(( now - last_report )) -lt 10 ] && continue
  last_report=$now
  IFS='|' read -r ocr hash codes shots <<<"$(count "$home" "$pending_sql")"
  printf '%8d %8d %8s %8s %8s %8s %6s\n' "$now" "$rss" "$shots" "$ocr" "$hash" "$codes" "$(load)"
  if [[ "$shots" =~ ^[0-9]+$ ]] && [ "$shots" -gt 0 ]; then
    [ "$ocr" = 0 ] && [ "$codes" = 0 ] && [ "$hash" = 0 ] && break
    # Hashes go 400 per scan; a new file in the inbox makes the companion scan again.
    if [ "$ocr" = 0 ] && [ "$hash" != 0 ] && [ "$hash" = "$stalled_hashes" ]; then
      nudges=$((nudges + 1))
      cp "$(find "$home/Desktop" -name '*.png' | head -1)" "$home/Desktop/Screenshot nudge $nudges.png"
      backlog=$((backlog + 1))
    fi
    stalled_hashes="$hash"
  fi
done
backlog_end=$(( $(date +%s) - began ))
at_end=$(rss_mb "$pid")
sleep "$idle_seconds"
idle=$(rss_mb "$pid")
text_bytes=$(count "$home" "SELECT avg(length(ocr)) FROM shots")
printf 'backlog of %d shots read in %d s: peak %d MB (target < 250), %d MB at the end, %d MB %d s later (target < 120); load %s\n' \
  "$backlog" "$backlog_end" "$peak" "$at_end" "$idle" "$idle_seconds" "$(load)"
printf '  average recognised text: %.0f characters per shot\n' "$text_bytes"
stop_companion

# The command on a sample of the same shots, one at a time, on one thread as the companion runs
# its engines (at its defaults OpenMP's barriers can take minutes a shot on a busy machine).
command_peak=0
while IFS= read -r shot; do
  OMP_THREAD_LIMIT=1 /usr/bin/time -v tesseract "$shot" stdout >/dev/null 2>"$work/time" || true
  kb=$(awk '/Maximum resident set size/ { print $NF }' "$work/time")
  [ "${kb:-0}" -gt "$command_peak" ] && command_peak=$kb
done < <(find "$home/Desktop" -name '*.png' | sort | head -10)
printf '  tesseract command, 10 of the same shots one by one: peak %d MB\n' $((command_peak / 1024))

[ "${FOOTPRINT_SKIP_LARGE:-0}" = 1 ] && exit 0

# 2. 100,000 catalogued shots, all read: indexed by the headless scan, then
# given the text of the backlog's shots, then left to the companion.
large="$work/large"
"$make_library" --out "$large/Pictures/Lumbrix" --count 100000 --unique 1000 --nested --seed 11 >/dev/null
mkdir -p "$large/Desktop"
in_home "$large" "$lumbrix" --scan >/dev/null
sqlite3 "$(catalogue "$large")" <<SQL
ATTACH '$(catalogue "$home")' AS backlog;
CREATE TEMP TABLE texts AS SELECT row_number() OVER (ORDER BY id) - 1 AS n, ocr, sensitive, barcodes FROM backlog.shots;
UPDATE shots SET ocr = t.ocr, sensitive = t.sensitive, barcodes = t.barcodes, ocrDone = 1, codesDone = 1,
       phash = CASE WHEN phash = 0 THEN id ELSE phash END
  FROM texts t WHERE t.n = shots.id % (SELECT count(*) FROM texts);
SQL
start_companion "$large"
began=$(date +%s)
peak=0
for second in $(seq 1 $((idle_seconds + 30))); do
  sleep 1
  kill -0 "$pid" 2>/dev/null || { echo "footprint.sh: the companion ended early:" >&2; cat "$work/companion.out" >&2; exit 1; }
  rss=$(rss_mb "$pid"); [ "$rss" -gt "$peak" ] && peak=$rss
  [ $((second % 10)) = 0 ] && printf '%8d %8d MB  load %s\n' "$second" "$rss" "$(load)"
done
printf '100,000 catalogued shots: peak %d MB while starting, %d MB after %d s (target < 450); load %s\n' \
  "$peak" "$(rss_mb "$pid")" $((idle_seconds + 30)) "$(load)"
stop_companion
