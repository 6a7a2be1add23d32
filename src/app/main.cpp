// The program's entry: decides the role, then either runs the headless scan
// or starts the store of the process and its event loop.
#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

#include "app/headless_scan.h"
#include "app/role.h"
#include "app/shell_dependencies.h"
#include "core/app_identity.h"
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
    const QStringList arguments = argumentsOf(argc, argv);
    const Role role = roleOf(arguments, app_identity::runningIdentifier());
    if (role == Role::headlessScan) {
        QCoreApplication app(argc, argv);
        return headless_scan::run(arguments, shell_dependencies::forRole(role, arguments));
    }

    QApplication app(argc, argv);
    const std::unique_ptr<Store> store = Store::createOrExit(shell_dependencies::forRole(role, arguments));
    std::fprintf(stderr, "Lumbrix: the main window is not built yet; the library is kept current in the background.\n");
    return app.exec();
}
