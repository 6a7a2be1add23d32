/*
 * Maps the command line and the identifier the process started under to one Role, tested in order:
 * --scan first, then whether the identifier is the menu-bar helper's, then --capture-menu-window.
 */
#include "app/role.h"

#include "core/app_identity.h"

bool hasArgument(const QStringList &arguments, const char *argument)
{
    return arguments.contains(QLatin1String(argument));
}

Role roleOf(const QStringList &arguments, const std::optional<QString> &runningIdentifier)
{
    if (hasArgument(arguments, "--scan"))
        return Role::headlessScan;
    if (!app_identity::isMenuBarHelper(runningIdentifier))
        return Role::mainApplication;
    if (hasArgument(arguments, "--capture-menu-window"))
        return Role::companionWindow;
    return Role::companion;
}

bool isCompanion(Role role)
{
    return role == Role::companion || role == Role::companionWindow;
}
