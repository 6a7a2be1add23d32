#!/usr/bin/env bash
# Text recognition of a backlog by the companion (`lumbrix-menubar`), beside the
# `tesseract` command reading the same shots one after another. For each size
# (default 14, then 1,000 shots) a fresh home gets that many generated
# screenshots in its watched inbox; the companion starts, indexes them and
# reads their text. Printed per run: the wall time from its start until no shot
# is left to read, the CPU time it used by then, its resident memory at its
# peak while reading, when the last shot is read and some seconds later (the
# readers' engines are freed after a quiet spell; idle target 300 MB); then the
# command's serial time over the same files and the ratios.
# The companion runs offscreen with its own home, so nothing of the user's is touched.
# Usage: bench/text_backlog.sh [build-dir] [shots ...]   (default build/plain, 14 1000)
#   TEXT_BENCH_OLD=DIR         also run another build's companion on the same shots
#                              (before and after, alternating: old first)
#   TEXT_BENCH_IDLE=s          seconds to watch after the backlog (default 30)
#   TEXT_BENCH_COMMAND_MAX=n   time the command on at most n of the shots and scale
#                              its time to all of them (default: all)
#   TEXT_BENCH_SAME_PRIORITY=1 put the companion's threads back at the priority the
#                              process started with while it reads (needs root). The
#                              readers lower their own CPU and I/O priority so that a
#                              desktop stays responsive; on a machine that other work
#                              keeps busy that leaves them next to no time, and the
#                              figures would measure the load rather than the reading.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/plain}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(14 1000)
idle_seconds="${TEXT_BENCH_IDLE:-30}"
make_library="$build/bench/make_library"
for tool in "$build/src/lumbrix-menubar" "$make_library" sqlite3 tesseract; do
  command -v "$tool" >/dev/null || { echo "text_backlog.sh: missing $tool" >&2; exit 2; }
done
if [ -n "${TEXT_BENCH_OLD:-}" ] && [ ! -x "$TEXT_BENCH_OLD/src/lumbrix-menubar" ]; then
  echo "text_backlog.sh: missing $TEXT_BENCH_OLD/src/lumbrix-menubar" >&2; exit 2
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/lumbrix-text-backlog.XXXXXX")"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_seconds() { # user + system time of the process so far
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.1f", ($12 + $13) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0
}
now_ms() { date +%s%3N; }
to_read() {
  sqlite3 -cmd ".timeout 5000" "$1/data/Lumbrix/lumbrix.sqlite" \
    "SELECT (SELECT count(*) FROM shots WHERE ocrDone = 0), (SELECT count(*) FROM shots)" 2>/dev/null || echo "?|0"
}
same_priority() {
  local task
  for task in /proc/"$1"/task/*; do
    task="${task##*/}"
    renice -n 0 -p "$task" >/dev/null 2>&1 || true
    ionice -c 2 -n 4 -p "$task" >/dev/null 2>&1 || true
  done
}

# Runs the companion $1 over a fresh home holding the shots of $2; prints one line.
run_companion() {
  local companion="$1" shots="$2" label="$3" count home began peak=0 rss left total read_ms cpu at_end idle
  count=$(find "$shots" -name '*.png' | wc -l)
  home="$work/home-$RANDOM"
  mkdir -p "$home/Desktop" "$home/runtime" && chmod 700 "$home/runtime"
  cp -r "$shots/." "$home/Desktop/"
  began=$(now_ms)
  (exec env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
     XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" PATH="$PATH" LC_ALL=C.UTF-8 TZ=UTC \
     QT_QPA_PLATFORM=offscreen "$companion" >"$work/companion.out" 2>&1) &
  pid=$!
  while :; do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || { echo "text_backlog.sh: the companion ended early:" >&2; cat "$work/companion.out" >&2; exit 1; }
    [ "${TEXT_BENCH_SAME_PRIORITY:-0}" = 1 ] && same_priority "$pid"
    rss=$(rss_mb "$pid"); [ "$rss" -gt "$peak" ] && peak=$rss
    IFS='|' read -r left total <<<"$(to_read "$home")"
    [ "$total" = "$count" ] && [ "$left" = 0 ] && break
  done
  read_ms=$(( $(now_ms) - began ))
  cpu=$(cpu_seconds "$pid")
  at_end=$(rss_mb "$pid")
  sleep "$idle_seconds"
  idle=$(rss_mb "$pid")
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""
  rm -rf "$home"
  last_seconds=$(awk -v ms="$read_ms" 'BEGIN { printf "%.1f", ms / 1000 }')
  printf '  %-10s %5d shots read in %7.1f s (%5.2f shots/s), CPU %7.1f s; RSS peak %4d MB, %4d MB at the end, %4d MB %d s later; load %s\n' \
    "$label" "$count" "$last_seconds" "$(awk -v n="$count" -v s="$last_seconds" 'BEGIN { print (s > 0 ? n / s : 0) }')" \
    "$cpu" "$peak" "$at_end" "$idle" "$idle_seconds" "$(load)"
}

# The command on the same files, one after another, on one thread as the companion runs
# its engines (at its defaults OpenMP's barriers can take minutes a shot on a busy machine).
run_command() {
  local shots="$1" list count limit began elapsed timed=0
  # No `head` at the end of a pipe: under pipefail its early close would end the script.
  list=$(find "$shots" -name '*.png' | sort)
  count=$(wc -l <<< "$list")
  limit="${TEXT_BENCH_COMMAND_MAX:-$count}"
  timed=$(( limit < count ? limit : count ))
  began=$(now_ms)
  # The children's CPU time, as `times` prints it on its second line.
  cpu=$( (head -n "$limit" <<< "$list" | while IFS= read -r shot; do
            OMP_THREAD_LIMIT=1 tesseract "$shot" stdout >/dev/null 2>&1 || true
          done; times) | tail -1 | awk '{ for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] } printf "%.1f", s }')
  elapsed=$(( $(now_ms) - began ))
  command_seconds=$(awk -v ms="$elapsed" -v n="$count" -v t="$timed" 'BEGIN { printf "%.1f", ms / 1000 * n / t }')
  cpu=$(awk -v c="$cpu" -v n="$count" -v t="$timed" 'BEGIN { printf "%.1f", c * n / t }')
  printf '  %-10s %5d shots read in %7.1f s one after another, CPU %7.1f s%s; load %s\n' "tesseract" "$count" \
    "$command_seconds" "$cpu" "$([ "$timed" -lt "$count" ] && echo " (timed on $timed, scaled)")" "$(load)"
}

echo "Lumbrix text backlog ($(nproc) cores, load $(load) at start)"
for size in "${sizes[@]}"; do
  shots="$work/shots-$size"
  "$make_library" --out "$shots" --count "$size" --seed 5 >/dev/null
  echo "$size shots:"
  old_seconds=""
  if [ -n "${TEXT_BENCH_OLD:-}" ]; then
    run_companion "$TEXT_BENCH_OLD/src/lumbrix-menubar" "$shots" "before"
    old_seconds=$last_seconds
  fi
  run_companion "$build/src/lumbrix-menubar" "$shots" "companion"
  new_seconds=$last_seconds
  run_command "$shots"
  printf '  companion / command: %.2f (target under 0.5)' "$(awk -v a="$new_seconds" -v b="$command_seconds" 'BEGIN { print a / b }')"
  [ -n "$old_seconds" ] && printf '; before / companion: %.2f (target 3 or more)' \
    "$(awk -v a="$old_seconds" -v b="$new_seconds" 'BEGIN { print a / b }')"
  echo
  rm -rf "$shots"
done
