/*
 * Plain functions on values for the settings window: list edits that return a new list, a fresh
 * rule, the check that Sync Now may start, the wiping of a secret, and the checks that refuse a
 * folder for a role. Lists come in by value or const reference and results are returned. The one
 * exception is wipe, which writes into the buffer a string shares with its copies.
 */
#include "maintenance/settings_lists.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "core/shot.h"
#include "core/sync_folder.h"
#include "store/finder_order.h"

#include <cstring>

namespace settings_lists {

namespace {

using sync_folder::isOrHolds;
using sync_folder::resolved;

bool isWholeComputerOrHome(const QString &path, const QString &home)
{
    // Both paths are resolved before comparing, so a link that leads to the home folder counts as
    // the home folder.
    const QString folder = resolved(path);
    return folder == QStringLiteral("/") || folder == resolved(home);
}

} // namespace

QStringList withSource(QStringList sources, const QString &path)
{
    // The comparison is exact, so a differently spelt path to the same folder is appended.
    if (!sources.contains(path))
        sources.append(path);
    return sources;
}

QStringList without(QStringList list, const QString &entry)
{
    list.removeAll(entry);
    return list;
}

QString trimmedProject(const QString &typed)
{
    // QString::trimmed takes every Unicode white space, line breaks included.
    return typed.trimmed();
}

std::optional<QStringList> withProject(const QStringList &projects, const QString &typed)
{
    const QString name = trimmedProject(typed);
    // The name is trimmed before both checks, so "  Work " counts as a duplicate of "Work". The
    // duplicate check is exact, case included.
    if (name.isEmpty() || projects.contains(name))
        return std::nullopt;
    QStringList sorted = projects;
    sorted.append(name);
    const QCollator collator = finderCollator();
    // stable_sort keeps names that the collator ranks equal in their existing order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return sorted;
}

AutomationRule newRule()
{
    AutomationRule rule;
    // A fresh id per rule, so withoutRule removes only this one.
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("New Rule");
    rule.containsText.clear();
    rule.source.clear();
    rule.tag.clear();
    rule.project.clear();
    rule.favorite = false;
    rule.fileToLibrary = false;
    rule.enabled = true;
    return rule;
}

QList<AutomationRule> withoutRule(QList<AutomationRule> rules, const QUuid &id)
{
    // Removes every rule carrying this id; if none matches, the list comes back unchanged.
    rules.removeIf([&](const AutomationRule &rule) { return rule.id == id; });
    return rules;
}

bool canStartSync(const QString &syncRoot, const QString &passphrase)
{
    // An empty sync root refuses regardless of the passphrase. The passphrase is counted with
    // graphemeCount, so seven characters are refused and eight are accepted, whatever their QChar
    // length.
    return !syncRoot.isEmpty() && shot_text::graphemeCount(passphrase) >= 8;
}

void wipe(const QString &secret)
{
    // Through the shared buffer: writing through data() would detach a copy
    // and wipe only that. A literal's characters are left alone.
    if (secret.isEmpty() || !secret.data_ptr().isMutable())
        return;
    // explicit_bzero writes zeros that the optimiser may not drop. The length in bytes is size()
    // QChars times sizeof(QChar).
    explicit_bzero(const_cast<QChar *>(secret.constData()), size_t(secret.size()) * sizeof(QChar));
}

std::optional<QString> refusalForLibrary(const QString &path, const QString &home, const QString &syncRoot)
{
    // The checks run in order, so the root or home folder gets the first message even if it also
    // overlaps the sync folder.
    if (isWholeComputerOrHome(path, home))
        return QStringLiteral("The library needs a folder of its own, not the whole computer or your home folder.");
    if (!syncRoot.isEmpty() && isOrHolds(syncRoot, path))
        return QStringLiteral("The library cannot lie inside the sync folder: its images would be shared "
                              "unencrypted. Choose a folder outside it.");
    if (!syncRoot.isEmpty() && isOrHolds(path, syncRoot))
        return QStringLiteral("The library cannot hold the sync folder: its sealed files would be mixed with "
                              "the library's images. Choose a folder outside it.");
    return std::nullopt;
}

std::optional<QString> refusalForWatched(const QString &path, const QString &home, const QString &syncRoot)
{
    if (isWholeComputerOrHome(path, home))
        return QStringLiteral("Watch a folder of screenshots, not the whole computer or your home folder.");
    // overlap with an empty library and this one path tests both directions at once, where the
    // library needs two separate checks.
    if (!syncRoot.isEmpty() && sync_folder::overlap(syncRoot, {}, {path}))
        return QStringLiteral("A watched folder cannot be the sync folder, lie inside it or hold it: screenshots "
                              "would be shared unencrypted or sealed files taken for screenshots. Choose a folder "
                              "apart from the sync folder.");
    return std::nullopt;
}

std::optional<QString> refusalForSync(const QString &path, const QString &library, const QStringList &watched)
{
    // The refusal text, if any, is overlap's own.
    return sync_folder::overlap(path, library, watched);
}

} // namespace settings_lists
