// What kind of capture to take and where captures are written.
#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class CaptureMode { area, window, screen, recordArea, recordScreen };

enum class CaptureDestination { inbox, library };

namespace capture_destination {
// The cases in picker order.
inline const QList<CaptureDestination> allCases = {CaptureDestination::inbox, CaptureDestination::library};

inline QString rawValue(CaptureDestination destination)
{
    return destination == CaptureDestination::library ? QStringLiteral("Library") : QStringLiteral("Inbox");
}

// Nothing for any text other than the two raw values.
inline std::optional<CaptureDestination> fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("Inbox"))
        return CaptureDestination::inbox;
    if (raw == QLatin1String("Library"))
        return CaptureDestination::library;
    return std::nullopt;
}
} // namespace capture_destination
