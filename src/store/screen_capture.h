// Which files in a watched folder are screenshots: the mark a file carries
// decides; a file without one is judged by the name screenshot tools give.
#pragma once

#include <QString>

#include <optional>

namespace screen_capture {

// The name begins like the names screenshot tools write (case-sensitive);
// GNOME's "Screenshot from …" and KDE's "Screenshot_…" begin with "Screenshot".
bool hasScreenshotName(const QString &fileName);

// `mark` is the file's screen-capture attribute when it has a Boolean one.
bool isScreenCapture(std::optional<bool> mark, const QString &fileName);

} // namespace screen_capture
