// The edits the settings window makes to its lists (watched folders, projects,
// automatic rules) and the folders it refuses, as plain functions of the
// values, so that each edit reads the same in the window and in its tests.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

#include "core/automation_rule.h"

namespace settings_lists {

// `sources` with `path` appended unless it is there already (exactly).
QStringList withSource(QStringList sources, const QString &path);
// `list` without every entry equal to `entry`, the others in their order.
QStringList without(QStringList list, const QString &entry);

// What "Add" makes of the new-project field: the name trimmed of white space
// and line breaks; the list with it appended and sorted (stable, in the file
// manager's order), or nothing when it is blank or there exactly already.
QString trimmedProject(const QString &typed);
std::optional<QStringList> withProject(const QStringList &projects, const QString &typed);

// A new rule with a fresh id and the defaults the editor starts from.
AutomationRule newRule();
QList<AutomationRule> withoutRule(QList<AutomationRule> rules, const QUuid &id);

// Whether "Sync Now" can start: a sync folder is set and the passphrase has at
// least 8 user-perceived characters, counted as the sync counts them.
bool canStartSync(const QString &syncRoot, const QString &passphrase);

// Overwrites a secret's characters in the buffer that all its copies share.
void wipe(const QString &secret);

// Why a folder cannot take a role, or nothing when it can. Paths are compared
// after resolving links; `home` is the user's home folder.
//  - the library and a watched folder: never the root folder or the home folder
//    itself, which would make every file of the user a screenshot;
//  - the sync folder apart from the library and every watched folder, in
//    either direction: the images would lie unsealed in the shared folder, or
//    the sealed files among the screenshots.
std::optional<QString> refusalForLibrary(const QString &path, const QString &home, const QString &syncRoot);
std::optional<QString> refusalForWatched(const QString &path, const QString &home, const QString &syncRoot);
std::optional<QString> refusalForSync(const QString &path, const QString &library, const QStringList &watched);

} // namespace settings_lists
