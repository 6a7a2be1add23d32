/*
 * Tells screen captures from other files: a mark the file carries always wins, and only a missing
 * mark falls back to the prefix of the name.
 */
#include "store/screen_capture.h"

#include <QStringList>

namespace screen_capture {

bool hasScreenshotName(const QString &fileName)
{
    static const QStringList prefixes = {QStringLiteral("Screenshot"), QStringLiteral("Screen Shot"),
                                         QStringLiteral("CleanShot"), QStringLiteral("Simulator Screenshot")};
    for (const QString &prefix : prefixes) {
        if (fileName.startsWith(prefix))
            return true;
    }
    return false;
}

bool isScreenCapture(std::optional<bool> mark, const QString &fileName)
{
    // A false mark stands too: such a file is no capture, whatever its name.
    if (mark)
        return *mark;
    return hasScreenshotName(fileName);
}

} // namespace screen_capture
