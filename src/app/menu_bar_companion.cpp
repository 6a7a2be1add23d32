#include "app/menu_bar_companion.h"

#include <QDir>
#include <QFileInfo>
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

void openMainApp(const Context &context)
{
    if (!context.isMenuBarHelper) {
        if (context.activateHere)
            context.activateHere();
        return;
    }
    if (!context.socketPath.isEmpty() && activation_channel::requestActivation(context.socketPath))
        return;
    const QString program = QDir(context.executableFolder).filePath(QLatin1String(mainExecutableName));
    QString error;
    if (!context.launcher->startDetached(program, {}, &error))
        qWarning("Lumbrix window launch failed: %s", qUtf8Printable(error));
}

} // namespace menu_bar_companion
