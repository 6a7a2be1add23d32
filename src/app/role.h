// Which of its roles one run of the program plays, decided from the command
// line and the identifier it was started under, before any window exists.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class Role {
    headlessScan,    // "--scan": scan, print a summary, exit
    mainApplication, // the main window
    companionWindow, // the companion showing its menu content in a window
    companion,       // the companion in the tray only
};

// `runningIdentifier` as app_identity::runningIdentifier() gives it. "--scan"
// wins over everything; "--capture-menu-window" matters only in the companion.
Role roleOf(const QStringList &arguments, const std::optional<QString> &runningIdentifier);

bool hasArgument(const QStringList &arguments, const char *argument);

// Either form of the companion: the background worker with its tray item.
bool isCompanion(Role role);
