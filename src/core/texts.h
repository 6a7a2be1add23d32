// Texts shown to the user that name a part of the desktop, worded for Linux.
// Kept together so that every window says them the same way.
#pragma once

#include <QString>

namespace texts {

inline QString cannotUnlockSensitive()
{
    return QStringLiteral("Cannot unlock sensitive previews on this computer");
}

// The global shortcuts as log lines name them.
inline QString captureHotkeyName()
{
    return QStringLiteral("Ctrl+Shift+5");
}

inline QString quickFindHotkeyName()
{
    return QStringLiteral("Ctrl+Shift+Space");
}

// The command that shows a shot's file in its folder.
inline QString revealInFileManager()
{
    return QStringLiteral("Reveal in File Manager");
}

// Status when no image can be read because the recogniser has no language data.
inline QString textRecognitionUnavailable()
{
    return QStringLiteral("Text recognition is unavailable: Tesseract's English language data is missing");
}

} // namespace texts
