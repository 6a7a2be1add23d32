#!/usr/bin/env bash
# Times the main window's start-up under Xvfb over a 100,000-shot catalogue:
# process start to the first painted window, to the window showing the
# library's counts, and the longest stall of the event loop during start-up,
# while typing in the search field and while the other process commits.
# Targets: painted within 0.3 s, counts within 1 s, no stall over 16 ms.
# Then the main window's resident memory, and the tray companion's over the
# same library after start, after a quick find and after two minutes idle
# (target 300 MB each; COMPANION=0 skips it).
# Usage: bench/startup.sh [build-dir]   (default: build/plain)
# The library is made once in $LUMBRIX_BENCH_DIR (default build-dir/bench/startup-home)
# and reused by later runs. TEXT=1 gives every shot about 3 KB of recognised
# text and its full-text entry, as a library that has been running for a
# while holds (a catalogue of about 350 MB; made once in startup-text-home).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/plain}"
lumbrix="$build/src/lumbrix"
make_library="$build/bench/make_library"
startup_bench="$build/bench/startup_bench"
for tool in "$lumbrix" "$make_library" "$startup_bench" xvfb-run sqlite3; do
  command -v "$tool" >/dev/null || { echo "startup.sh: missing $tool" >&2; exit 2; }
done
text="${TEXT:-0}"
if [ "$text" = 1 ]; then
  home="${LUMBRIX_BENCH_DIR:-$build/bench/startup-text-home}"
else
  home="${LUMBRIX_BENCH_DIR:-$build/bench/startup-home}"
fi
catalogue="$home/data/Lumbrix/lumbrix.sqlite"

environment=(env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" PATH="$PATH" LC_ALL=C.UTF-8 TZ=UTC)
mkdir -p "$home/runtime" "$home/Desktop" && chmod 700 "$home/runtime"

# 100,000 shots in the library's month folders (1,000 distinct images, the
# rest hard links), catalogued and hashed, as bench/scan.sh makes them.
if [ ! -f "$home/.complete" ]; then
  rm -rf "$home/Pictures" "$home/data"
  "$make_library" --out "$home/Pictures/Lumbrix" --count 100000 --unique 1000 --nested --seed 11 >/dev/null
  "${environment[@]}" "$lumbrix" --scan >/dev/null
  sqlite3 "$catalogue" "UPDATE shots SET phash = 1 WHERE phash = 0"
  if [ "$text" = 1 ]; then
    # 200 KB of screen-like words; every shot gets its own slice of it.
    awk 'BEGIN { srand(7); split("Inbox Settings Privacy Invoice Total Build failed Deploy Profile Messages " \
      "Search Results Downloads Preview Account Billing Overview Dashboard Revenue Report Quarterly Error " \
      "Warning Ticket Assigned Meeting Tomorrow Project Release Notes Terminal Shipping Order Receipt " \
      "Customer Support Network Storage Battery Display Calendar commit branch server request response " \
      "payment delivery password security keyboard function import return value string number", w, " ");
      n = length(w); len = 0;
      while (len < 220000) { line = ""; k = 3 + int(rand() * 6);
        for (i = 0; i < k; i++) line = line w[1 + int(rand() * n)] (rand() < 0.2 ? " " int(rand() * 10000) : "") " ";
        print line; len += length(line) + 1 } }' >"$home/words.txt"
    sqlite3 "$catalogue" <<SQL
CREATE TEMP TABLE source AS SELECT CAST(readfile('$home/words.txt') AS TEXT) AS t;
UPDATE shots SET ocr = (SELECT substr(t, 1 + (shots.id * 7919 + abs(random())) % 200000, 2500 + abs(random()) % 1500)
                        FROM source), ocrDone = 1, codesDone = 1;
DELETE FROM shots_fts;
INSERT INTO shots_fts (rowid, name, appName, ocr, note, tags) SELECT id, name, appName, ocr, note, tags FROM shots;
PRAGMA wal_checkpoint(TRUNCATE);
VACUUM;
SQL
  fi
  touch "$home/.complete"
fi
echo "Lumbrix start-up benchmark: $(sqlite3 "$catalogue" 'SELECT count(*) FROM shots') shots," \
  "$(sqlite3 "$catalogue" "SELECT count(*) FROM shots WHERE ocr <> ''") with text," \
  "catalogue $(du -m "$catalogue" | cut -f1) MB, load $(cut -d' ' -f1-3 /proc/loadavg)"
# The first run warms the page cache; the second is reported.
for run in 1 2; do
  "${environment[@]}" DISPLAY= xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$startup_bench" --catalogue "$catalogue" >"$home/startup.out" 2>"$home/startup.err" || {
    cat "$home/startup.err" >&2; exit 1; }
done
cat "$home/startup.out"
if [ "${COMPANION:-1}" != 0 ]; then
  "${environment[@]}" DISPLAY= LUMBRIX_BENCH_SETTLE="${LUMBRIX_BENCH_SETTLE:-60}" \
    LUMBRIX_BENCH_IDLE="${LUMBRIX_BENCH_IDLE:-120}" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$startup_bench" --companion >"$home/companion.out" 2>"$home/companion.err" || {
    cat "$home/companion.err" >&2; exit 1; }
  cat "$home/companion.out"
fi
