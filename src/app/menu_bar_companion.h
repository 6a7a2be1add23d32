// Starting the companion from the main process, and bringing the main window
// forward from either process. Both start programs from the folder of this
// executable, by absolute path and argument list: never a shell, never PATH.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QObject;

// Starts a program in the background, detached from this process.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // False, with the reason in `error`, when the program could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments, QString *error) = 0;
};

class DetachedProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments, QString *error) override;
};

namespace menu_bar_companion {

inline constexpr char mainExecutableName[] = "lumbrix";

// What the two operations need from the process around them.
struct Context {
    bool isMenuBarHelper = false;
    QString executableFolder;   // where both programs are installed
    QString lockPath;           // the companion's lock file; empty: none can be probed
    QString socketPath;         // the main process's activation socket
    ProcessLauncher *launcher = nullptr;
    // In the main process: brings its window forward, if one is shown.
    std::function<void()> activateHere;
};

// Starts the companion unless this is the companion or one already holds the
// lock. A missing companion program is skipped silently; a failed start is a
// log line.
void launchIfNeeded(const Context &context);

// In the main process: brings its own window forward. In the companion: asks
// a running main process over its socket, else starts one.
void openMainApp(const Context &context);

// How long the companion waits for a main process it started to listen.
inline constexpr int mainStartPatienceMs = 30000;

// In the companion, which has no editor: asks the main process to open its
// editor on the shot, starting one when none listens and asking it once it
// does. The wait runs with the event loop and ends with `owner`; a request
// that no main process took is a log line.
void openEditor(const Context &context, qint64 shotID, const QString &shotPath, QObject *owner);

} // namespace menu_bar_companion
