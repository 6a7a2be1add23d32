#!/usr/bin/env bash
# Screenshot tool speed on a private 1920x1080 Xvfb: a main-screen PNG beside
# ImageMagick's `import -window root`, a capture in the main window from the
# request to the shot selected and on the shelf (capture_bench), and the frames
# per second a ten-second recording of a changing screen really holds, with the
# CPU share it took.
# Usage: bench/capture.sh [build dir]
set -euo pipefail
build="${1:-build/plain}"
tool="$(cd "$build/src" && pwd)/lumbrix-screencapture"
capture_bench="$(cd "$build/bench" && pwd)/capture_bench"
runs="${RUNS:-10}"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

# A changing screen: a full-screen moving test pattern.
ffplay -loglevel quiet -f lavfi -i "testsrc2=size=1920x1080:rate=30" -fs -an >/dev/null 2>&1 &
sleep 2

millis() { date +%s%N | cut -b1-13; }
time_runs() {
  local total=0
  for _ in $(seq "$runs"); do
    rm -f "$work/out.png"
    local start; start=$(millis)
    "$@" "$work/out.png" >/dev/null 2>&1
    local end; end=$(millis)
    [ -s "$work/out.png" ] || { echo "no file written by $1" >&2; exit 1; }
    total=$((total + end - start))
  done
  echo $((total / runs))
}

ours=$(time_runs "$tool" -m -d)
theirs=$(time_runs import -window root)
echo "main screen to PNG on disk (mean of $runs): lumbrix-screencapture -m ${ours} ms, import -window root ${theirs} ms, ratio $(echo "scale=2; $ours / $theirs" | bc)"

# The main window over a library at rest ($SHOTS shots, catalogued, their text
# read and hashed), capturing into its inbox.
home="$work/home"
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
in_home=(env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
  XDG_RUNTIME_DIR="$home/runtime" PATH="$PATH" DISPLAY="$DISPLAY" LC_ALL=C.UTF-8 TZ=UTC)
"$build/bench/make_library" --out "$home/Pictures/Lumbrix" --count "${SHOTS:-5000}" --unique 200 --nested --seed 11 >/dev/null 2>&1
"${in_home[@]}" "$build/src/lumbrix" --scan >/dev/null 2>&1
sqlite3 "$home/data/Lumbrix/lumbrix.sqlite" "UPDATE shots SET ocrDone = 1, codesDone = 1, phash = max(phash, 1)"
"${in_home[@]}" "$capture_bench" --tool "$tool" --runs "$runs" 2>"$work/capture_bench.err" || {
  cat "$work/capture_bench.err" >&2; exit 1; }

/usr/bin/time -f "%e %P" -o "$work/time" "$tool" -v -m -d "$work/rec.mov" >/dev/null 2>&1 &
timer=$!
sleep 0.5
pid=$(pgrep -n -f "lumbrix-screencapture -v -m -d $work/rec.mov")
sleep 10
kill -INT "$pid"
wait "$timer" || true
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/rec.mov")
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/rec.mov")
read -r elapsed cpu < "$work/time"
echo "recording a changing 1920x1080 screen: $frames frames in ${duration} s = $(echo "scale=1; $frames / $duration" | bc) fps written; CPU ${cpu} of one core over ${elapsed} s (tool and ffmpeg)"
