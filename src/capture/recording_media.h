// The entry of the media module: the recording processor's work that needs
// FFmpeg, reached through one table of functions. Only the processor loads
// it, on first use, so that the window, the companion and the headless scan
// start without mapping FFmpeg's libraries.
#pragma once

#include <atomic>
#include <optional>

#include "capture/recording_processor.h"

namespace recording_processor::media {

// Changes whenever the table or the types it passes change.
constexpr int apiVersion = 1;

struct Api {
    int version;
    std::optional<double> (*duration)(const QString &path, LumbrixError *error);
    std::optional<QList<TimeRange>> (*audibleRanges)(const QString &path, LumbrixError *error,
                                                     const std::atomic<bool> *cancelled);
    std::optional<Composition> (*composition)(const QString &path, double start, double end, bool removeSilence,
                                              LumbrixError *error, const std::atomic<bool> *cancelled);
    // Write the whole output at `path`; false, with the file removed, on failure.
    bool (*writeMovie)(const Composition &composition, const QString &path, LumbrixError *error,
                       const std::atomic<bool> *cancelled);
    bool (*writeGif)(const Composition &composition, const QString &path, int fps, LumbrixError *error,
                     const std::atomic<bool> *cancelled);
};

std::optional<double> duration(const QString &path, LumbrixError *error);
std::optional<QList<TimeRange>> audibleRanges(const QString &path, LumbrixError *error,
                                              const std::atomic<bool> *cancelled);
std::optional<Composition> composition(const QString &path, double start, double end, bool removeSilence,
                                       LumbrixError *error, const std::atomic<bool> *cancelled);
bool writeMovie(const Composition &composition, const QString &path, LumbrixError *error,
                const std::atomic<bool> *cancelled);
bool writeGif(const Composition &composition, const QString &path, int fps, LumbrixError *error,
              const std::atomic<bool> *cancelled);

} // namespace recording_processor::media

extern "C" const recording_processor::media::Api *lumbrix_recording_media();
