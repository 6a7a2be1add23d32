// What kind of capture to take and where captures are written.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class CaptureMode { area, window, screen, recordArea, recordScreen };

enum class CaptureDestination { inbox, library };

namespace capture_mode {
// The cases in the order every list of modes shows them.
inline const QList<CaptureMode> allCases = {CaptureMode::area, CaptureMode::window, CaptureMode::screen,
                                            CaptureMode::recordArea, CaptureMode::recordScreen};

inline QString rawValue(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::area:
        return QStringLiteral("Selection");
    case CaptureMode::window:
        return QStringLiteral("Window");
    case CaptureMode::screen:
        return QStringLiteral("Main Screen");
    case CaptureMode::recordArea:
        return QStringLiteral("Record Selection");
    case CaptureMode::recordScreen:
        return QStringLiteral("Record Main Screen");
    }
    return {};
}

// Exact, case-sensitive match of a raw value; nothing for any other text.
inline std::optional<CaptureMode> fromRawValue(const QString &raw)
{
    for (const CaptureMode mode : allCases) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

inline bool isRecording(CaptureMode mode)
{
    return mode == CaptureMode::recordArea || mode == CaptureMode::recordScreen;
}

// The screenshot tool's flags for the mode, ahead of the output arguments.
inline QStringList arguments(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::area:
        return {QStringLiteral("-i"), QStringLiteral("-s")};
    case CaptureMode::window:
        return {QStringLiteral("-i"), QStringLiteral("-w")};
    case CaptureMode::screen:
        return {QStringLiteral("-m")};
    case CaptureMode::recordArea:
        return {QStringLiteral("-v"), QStringLiteral("-i"), QStringLiteral("-Jvideo")};
    case CaptureMode::recordScreen:
        return {QStringLiteral("-v"), QStringLiteral("-m")};
    }
    return {};
}
} // namespace capture_mode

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
