/*
 * Does the integer time arithmetic of trimming in ticks of 1/600 s. Loud audio buffers are merged
 * and widened, then clipped to the trim range, with the whole trim kept when no audible part
 * remains. gifFrames spreads frame times and centisecond delays over a composition using only
 * integer arithmetic, so rounding never accumulates.
 */
#include "capture/recording_time.h"

#include <algorithm>
#include <cmath>

namespace recording_time {

namespace {

constexpr Ticks mergeGap = 330;     // 0.55 s
constexpr Ticks widenBefore = 90;   // 0.15 s
constexpr Ticks widenAfter = 120;   // 0.2 s

// round(a / b) for a >= 0 and b > 0, exactly in integers.
std::int64_t roundedQuotient(std::int64_t a, std::int64_t b)
{
    // Adds b/2 before the floor division: a=5, b=2 gives (10+2)/4 = 3, so 2.5 rounds up.
    return (2 * a + b) / (2 * b);
}

} // namespace

Ticks ticks(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // Rounds to the nearest tick, for example 1.5 s gives 900.
    return Ticks(std::llround(seconds * double(timescale)));
}

double seconds(Ticks ticks)
{
    return double(ticks) / double(timescale);
}

TimeRange fromTo(Ticks start, Ticks end)
{
    // A reversed pair gives an empty range at `start` rather than a negative duration.
    return {start, std::max<Ticks>(end - start, 0)};
}

bool anyLoud(const std::int16_t *samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int sample = samples[i];
        if (sample > silenceThreshold || sample < -silenceThreshold)
            return true;
    }
    return false;
}

QList<TimeRange> mergeAndWiden(const QList<TimeRange> &loudBuffers)
{
    QList<TimeRange> merged;
    for (const TimeRange &range : loudBuffers) {
        // Strictly less: a buffer starting exactly 0.55 s after the stretch's end starts a new
        // stretch.
        if (!merged.isEmpty() && range.start < merged.last().end() + mergeGap) {
            TimeRange &last = merged.last();
            // Takes the larger end, so a buffer lying inside the stretch does not shorten it.
            last = fromTo(last.start, std::max(last.end(), range.end()));
        } else {
            merged.append(range);
        }
    }
    for (TimeRange &range : merged)
        range = fromTo(std::max<Ticks>(range.start - widenBefore, 0), range.end() + widenAfter);
    return merged;
}

TimeRange trimRange(double start, double end, Ticks duration)
{
    // Start 2 s, end 1 s, duration 3000 gives s = 1200 and e = max(600, 1260) = 1260.
    const Ticks s = std::max<Ticks>(std::min(ticks(start), duration), 0);
    const Ticks e = std::max(std::min(ticks(end), duration), s + minimumDuration);
    return fromTo(s, e);
}

QList<TimeRange> keptRanges(const TimeRange &trim, const QList<TimeRange> &audible, bool removeSilence)
{
    if (removeSilence) {
        QList<TimeRange> clipped;
        for (const TimeRange &range : audible) {
            const Ticks start = std::max(range.start, trim.start);
            const Ticks end = std::min(range.end(), trim.end());
            if (end > start)
                clipped.append(fromTo(start, end));
        }
        // When nothing audible lies inside the trim, the whole trim is kept rather than an empty
        // composition.
        if (!clipped.isEmpty())
            return clipped;
    }
    return {trim};
}

GifFrames gifFrames(Ticks duration, int fps)
{
    GifFrames frames;
    const Ticks length = std::max<Ticks>(duration, 0);
    // 1500 ticks (2.5 s) at 8 fps gives 20 frames; a negative fps counts as 0 and the clamp then
    // makes one frame.
    const std::int64_t raw = length * std::max(fps, 0) / timescale;
    frames.count = int(std::clamp<std::int64_t>(raw, 1, maximumGifFrames));
    // The frames share max(duration, 0.1 s) evenly: frame i starts at
    // i * span / count, and shows until the next one starts.
    const std::int64_t span = std::max(length, minimumDuration);
    const std::int64_t n = frames.count;
    // A tick is 1/6 of a centisecond, so boundary i is round(i*span/(6n)); 1500 ticks over 20
    // frames gives 13, 25, 38, and so on, and the delays add up to 250.
    const auto centiseconds = [&](std::int64_t i) { return roundedQuotient(i * span, 6 * n); };
    for (std::int64_t i = 0; i < n; ++i) {
        // The min keeps frame times inside a composition shorter than 0.1 s, whose span is widened
        // to 60.
        frames.times.append(std::min<Ticks>(roundedQuotient(i * span, n), length));
        frames.delays.append(int(centiseconds(i + 1) - centiseconds(i)));
    }
    return frames;
}

QString clockText(double seconds)
{
    const auto whole = std::isfinite(seconds) ? std::int64_t(seconds) : 0;
    // Truncates toward zero: 75.9 s shows "1:15", and infinity or NaN shows "0:00".
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

} // namespace recording_time
