// Turns a screen recording into a shorter movie or an animated GIF, through
// FFmpeg's libraries in this process: its length, the loud stretches of its
// sound, the composition of the ranges kept, the movie export and the GIF.
// Stateless and blocking: call it from a worker thread; several calls may run
// at once. Recordings are read as QuickTime or MPEG-4 movies from plain files
// only. The long calls stop soon after their `cancelled` flag is set, fail
// and leave nothing behind.
#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

#include "capture/recording_time.h"
#include "core/lumbrix_error.h"

namespace recording_processor {

using recording_time::Ticks;
using recording_time::TimeRange;

// The ranges of one recording that an export keeps, played back to back.
struct Composition {
    QString source;
    QList<TimeRange> ranges;
    bool hasVideo = false;
    bool hasAudio = false;
    // Clockwise degrees that turn the stored picture upright (0, 90, 180, 270).
    int rotation = 0;

    Ticks duration() const
    {
        Ticks total = 0;
        for (const TimeRange &range : ranges)
            total += range.duration;
        return total;
    }
    bool operator==(const Composition &) const = default;
};

// An error of the processor's own, domain "Lumbrix.Recording", code 1.
inline LumbrixError failure(const QString &message)
{
    return {QStringLiteral("Lumbrix.Recording"), 1, message};
}

// The recording's length in seconds, at least 0.1. Without a stated length,
// its longest stream's, else the end of its last packet.
std::optional<double> duration(const QString &path, LumbrixError *error = nullptr);

// The widened loud stretches of the first audio track, read as signed 16-bit
// samples at the track's own rate and layout. Empty without sound, or where
// the sound cannot be decoded.
std::optional<QList<TimeRange>> audibleRanges(const QString &path, LumbrixError *error = nullptr,
                                              const std::atomic<bool> *cancelled = nullptr);

// The part between `start` and `end` seconds, with the silent stretches
// dropped when asked and any remain.
std::optional<Composition> composition(const QString &path, double start, double end, bool removeSilence,
                                       LumbrixError *error = nullptr, const std::atomic<bool> *cancelled = nullptr);

// Writes the composition as an H.264/AAC QuickTime movie with its index at the
// front, under a hidden name in `to`'s folder, and then moves it to `to`, or
// to the next free name beside it: nothing is ever replaced, and nothing is
// left behind on failure. The path written.
std::optional<QString> exportMovie(const Composition &composition, const QString &to, LumbrixError *error = nullptr,
                                   const std::atomic<bool> *cancelled = nullptr);

// An endlessly looping GIF of the part between `start` and `end` at `fps`
// (at most 180 frames, in real time), written beside the recording under its
// name with the extension gif, or the next free name. The path written.
std::optional<QString> gif(const QString &path, double start, double end, int fps, bool removeSilence,
                           LumbrixError *error = nullptr, const std::atomic<bool> *cancelled = nullptr);

// "<recording without its extension>.trimmed.mov", beside the recording.
QString trimmedMovieName(const QString &recording);
// "<recording without its extension>.gif", beside the recording.
QString gifName(const QString &recording);

} // namespace recording_processor
