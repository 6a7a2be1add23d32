// Texts shown to the user that name a part of the desktop, worded for Linux.
// Kept together so that every window says them the same way.
#pragma once

#include <QString>

namespace texts {

// The application group of shots that show a web page: the desktop's default
// web browser, looked up once per process.
struct WebBrowser {
    QString name;
    // Its desktop entry id, which also gives its icon; "" when there is none.
    QString id;
};
WebBrowser webBrowser();
// For tests: the browser every later webBrowser() call gives.
void setWebBrowser(WebBrowser browser);

// The companion's line under its title, with the inbox's count.
inline QString runningInTray(int inbox)
{
    return QStringLiteral("Running in the tray \u00B7 %1 in Inbox").arg(inbox);
}

// Status while a recording runs.
inline QString recordingUnderway()
{
    return QStringLiteral("Recording \u2014 use Stop Recording in the tray when done");
}

// The companion's own quit button.
inline QString quitCompanion()
{
    return QStringLiteral("Quit Lumbrix Tray");
}

// The command that shows the selected shot in the shared preview window.
inline QString preview()
{
    return QStringLiteral("Preview");
}

inline QString cannotUnlockSensitive()
{
    return QStringLiteral("Cannot unlock sensitive previews on this computer");
}

// The owner refused, or the check failed.
inline QString sensitiveRemainsLocked()
{
    return QStringLiteral("Sensitive preview remains locked");
}

// Where a shot's picture would be, when its file gives no image (missing,
// cut short, not an image, too large to decode).
inline QString fileCannotBeRead()
{
    return QStringLiteral("The file cannot be read");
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

// The settings window's lines that name the desktop.
inline QString showInTray()
{
    return QStringLiteral("Show in the tray");
}

inline QString captureHotkeySwitch()
{
    return QStringLiteral("Global capture shortcut (Ctrl+Shift+5)");
}

inline QString quickFindHotkeySwitch()
{
    return QStringLiteral("Quick find shortcut (Ctrl+Shift+Space)");
}

inline QString renameOnFileNote()
{
    return QStringLiteral("Uses the recognized application and text, so files are findable in File Manager too. "
                          "Only applies when filing.");
}

inline QString recognitionNote()
{
    return QStringLiteral("Runs on this computer with Tesseract. Nothing is uploaded.");
}

inline QString chooseSyncFolder()
{
    return QStringLiteral("Choose a Nextcloud, Dropbox, or shared sync folder");
}

inline QString syncNote()
{
    return QStringLiteral("Screenshots in the library are encrypted before entering the shared folder. "
                          "Use the same passphrase on each computer. The passphrase is never stored.");
}

inline QString protectSensitiveNote()
{
    return QStringLiteral("Uses your account password. This hides previews inside Lumbrix; "
                          "original files in File Manager are unchanged.");
}

} // namespace texts
