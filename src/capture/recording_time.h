// The arithmetic of trimming a recording: media times in six-hundredths of a
// second, the merging and widening of loud stretches, the trim range, the
// ranges kept, and the frame times and delays of an animated GIF. Pure
// functions, so every edge is tested without a movie.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace recording_time {

// Every time made here counts in 1/600 s, which divides evenly into the
// common frame rates (24, 25, 30, 50, 60).
constexpr std::int64_t timescale = 600;
using Ticks = std::int64_t;

// The nearest tick to `seconds`; a value that is not a number counts as 0.
Ticks ticks(double seconds);
double seconds(Ticks ticks);

struct TimeRange {
    Ticks start = 0;
    Ticks duration = 0;

    Ticks end() const { return start + duration; }
    bool operator==(const TimeRange &) const = default;
};

TimeRange fromTo(Ticks start, Ticks end);

// The shortest length a recording is said to have, and the shortest trim.
constexpr Ticks minimumDuration = 60;
// A sound buffer without a valid positive duration counts as this long.
constexpr Ticks fallbackBufferDuration = 60;
// A sample is loud when its magnitude passes this, on the signed 16-bit scale.
constexpr int silenceThreshold = 420;
constexpr int maximumGifFrames = 180;

// Whether any of `count` signed 16-bit samples is loud. The magnitude is
// taken after widening, since that of -32768 does not fit in 16 bits.
bool anyLoud(const std::int16_t *samples, std::size_t count);

// Loud buffers, in the order read, merged where the gap to the previous
// stretch is under 0.55 s, then widened by 0.15 s before (never below zero)
// and 0.2 s after. The result never overlaps.
QList<TimeRange> mergeAndWiden(const QList<TimeRange> &loudBuffers);

// The part of a recording of `duration` between `start` and `end` seconds:
// the start clamped into the recording, the end clamped to it but never less
// than 0.1 s after the start (so it may reach 0.1 s past the recording's end).
TimeRange trimRange(double start, double end, Ticks duration);

// The ranges kept of `trim`: the loud stretches clipped to it when silence is
// removed and at least one of them remains, else the trim range alone.
QList<TimeRange> keptRanges(const TimeRange &trim, const QList<TimeRange> &audible, bool removeSilence);

// The frames of an animated GIF of a composition `duration` long at `fps`:
// floor(duration * fps) frames, at least one and at most 180, spread evenly
// over the composition so that it plays in real time.
struct GifFrames {
    int count = 1;
    // Where each frame is taken, in the composition's time.
    QList<Ticks> times;
    // How long each frame shows, in hundredths of a second. Rounded
    // cumulatively, so the delays add up to the composition's length.
    QList<int> delays;
};
GifFrames gifFrames(Ticks duration, int fps);

// Minutes and seconds, "%d:%02d", of the seconds truncated to a whole number.
QString clockText(double seconds);

} // namespace recording_time
