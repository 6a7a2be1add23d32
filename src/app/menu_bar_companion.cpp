#include "app/menu_bar_companion.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/activation_channel.h"
#include "app/companion_lock.h"
#include "core/app_identity.h"

bool DetachedProcessLauncher::startDetached(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The launcher's own start-up notification belongs to the launcher's window.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    *error = process.errorString();
    return false;
}

namespace menu_bar_companion {

void launchIfNeeded(const Context &context)
{
    if (context.isMenuBarHelper)
        return;
    if (!context.lockPath.isEmpty() && CompanionLock::isHeld(context.lockPath))
        return;
    const QString program = QDir(context.executableFolder).filePath(QLatin1String(app_identity::companionExecutableName));
    if (!QFileInfo::exists(program))
        return;
    QString error;
    if (!context.launcher->startDetached(program, {}, &error))
        qWarning("Lumbrix menu bar launch failed: %s", qUtf8Printable(error));
}

namespace {

// False, after a log line, when the main program could not be started.
bool startMainProgram(const Context &context)
{
    const QString program = QDir(context.executableFolder).filePath(QLatin1String(mainExecutableName));
    QString error;
    if (context.launcher->startDetached(program, {}, &error))
        return true;
    qWarning("Lumbrix window launch failed: %s", qUtf8Printable(error));
    return false;
}

} // namespace

void openMainApp(const Context &context)
{
    if (!context.isMenuBarHelper) {
        if (context.activateHere)
            context.activateHere();
        return;
    }
    if (!context.socketPath.isEmpty() && activation_channel::requestActivation(context.socketPath))
        return;
    startMainProgram(context);
}

void openEditor(const Context &context, qint64 shotID, const QString &shotPath, QObject *owner)
{
    if (context.socketPath.isEmpty()) {
        // Started without its socket, the main window could never be told.
        qWarning("Lumbrix: no main window can be asked to edit the screenshot");
        return;
    }
    auto *request = new PendingRequest(context.socketPath, activation_channel::editRequest(shotID, shotPath),
                                       mainStartPatienceMs, owner);
    // A main process that was just started listens once its window is made:
    // the request waits for it rather than ride on its command line. One
    // started for an earlier request that still waits is not started twice.
    static QPointer<PendingRequest> waitingForStart;
    request->noListener = [context, request] {
        if (waitingForStart)
            return true;
        waitingForStart = request;
        return startMainProgram(context);
    };
    QObject::connect(request, &PendingRequest::finished, [](bool answered) {
        if (!answered)
            qWarning("Lumbrix: the main window did not take the request to edit the screenshot");
    });
    request->start();
}

} // namespace menu_bar_companion
