// The program's entry: decides the role, then either runs the headless scan
// or starts the store of the process, its windows and its event loop.
#include <QApplication>
#include <QCoreApplication>
#include <QThreadPool>

#include "app/headless_scan.h"
#include "app/companion_lock.h"
#include "app/role.h"
#include "app/shell.h"
#include "app/shell_dependencies.h"
#include "core/app_identity.h"
#include "platform/process_start.h"
#include "store/store.h"

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    process_start::prepare();
    const QStringList arguments = argumentsOf(argc, argv);
    const Role role = roleOf(arguments, app_identity::runningIdentifier());
    // The window reads the whole library as it starts; the companion keeps little of it and
    // stays on the small pages that it gives back when idle.
    if (role == Role::mainApplication)
        process_start::heapOnHugePages(argv);
    if (role == Role::headlessScan) {
        QCoreApplication app(argc, argv);
        return headless_scan::run(arguments, shell_dependencies::forRole(role, arguments));
    }

    QApplication app(argc, argv);
    // One main window per user: a second start brings the first forward.
    if (role == Role::mainApplication && Shell::handOverToRunningWindow())
        return 0;
    // A second companion would scan and recognise everything twice: it ends
    // before its store starts any of that.
    std::unique_ptr<CompanionLock> companionLock;
    if (isCompanion(role)) {
        bool failed = false;
        companionLock = Shell::takeCompanionLock(&failed);
        if (!companionLock)
            return failed ? 1 : 0;
    }
    const std::unique_ptr<Store> store = Store::createOrExit(shell_dependencies::forRole(role, arguments));
    Shell shell(role, *store);
    shell.start();
    const int status = app.exec();
    // Background work queued and not started yet (a recognition backlog) is
    // dropped: the exit waits only for what is already running.
    QThreadPool::globalInstance()->clear();
    return status;
}
