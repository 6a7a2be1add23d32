// Edits of one shot's own data: its file name, tags, projects, note, favourite
// flag and shown name. Each writes the catalogue and puts the rows it wrote,
// read again, into the published library.
#include "store/store.h"

#include <QCollator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/finder_order.h"
#include "store/shot_name.h"

namespace {

const QString renameTopic = QStringLiteral("rename");

// Why a file could not be moved, in the words a file manager would use;
// `code` is the error the move ended with.
QString moveFailure(const QString &path, int code)
{
    const QFileInfo file(path);
    // Only the free-name search can lengthen a name that passed its check.
    if (code == ENAMETOOLONG)
        return shot_name::tooLong();
    if (!file.exists())
        return QStringLiteral("“%1” couldn’t be found.").arg(file.fileName());
    if (!QFileInfo(file.absolutePath()).isWritable())
        return QStringLiteral("You don’t have permission to rename “%1”.").arg(file.fileName());
    return QStringLiteral("“%1” couldn’t be moved.").arg(file.fileName());
}

// The catalogue joins tags with commas, so a typed comma becomes a space.
// The spaces it leaves at an end or beside another space are dropped, or
// "c," would stand beside "c" as a second tag that looks the same.
QString cleanedTag(const QString &typed)
{
    QString tag = shot_text::trimSpaces(typed);
    tag.replace(QLatin1Char(','), QLatin1Char(' '));
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    tag.replace(spaces, QStringLiteral(" "));
    return shot_text::trimSpaces(tag);
}

QList<qint64> idsOf(const QList<Shot> &shots)
{
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const Shot &shot : shots) {
        if (!seen.contains(shot.id)) {
            seen.insert(shot.id);
            ids.append(shot.id);
        }
    }
    return ids;
}

} // namespace

void Store::rename(const Shot &shot, const QString &newName, std::function<void(const QString &)> named)
{
    const auto tell = [named](const QString &name) {
        if (named)
            named(name);
    };
    QString name = shot_text::trimSpaces(newName);
    if (name.isEmpty() || name == shot.name) {
        tell(shot.name);
        return;
    }
    // A typed "/" or ".." would move the file out of its folder. The length
    // is told before the move, which would only say that it failed.
    QString problem = shot_name::problem(name);
    if (problem.isEmpty()) {
        name = shot_name::withExtension(name, QFileInfo(shot.path).fileName());
        problem = shot_name::lengthProblem(name);
    }
    if (!problem.isEmpty()) {
        setFailureStatus(QStringLiteral("Rename failed: ") + problem, renameTopic);
        tell(shot.name);
        return;
    }
    const QString destination = QFileInfo(shot.path).absolutePath() + QLatin1Char('/') + name;
    struct Renamed {
        std::optional<QString> path;
        QString failure;
    };
    auto renamed = std::make_shared<Renamed>();
    // On the writer: the commit waits for the disk, and for the other
    // process's write lock. The lock is held from before the move until the
    // row follows: a scan of the other process never sees the file in flight.
    writeInBackground(
        [id = shot.id, source = shot.path, filed = shot.filed, destination, renamed](Database &db) {
            std::optional<QString> moved;
            int code = 0;
            db.transaction([&] {
                errno = 0;
                moved = shot_file::moveWithoutReplacing(source, destination);
                code = errno;
                if (!moved)
                    return true;
                // The row must keep pointing at the file: put the file back.
                if (!db.setPath(id, *moved, filed)) {
                    shot_file::moveWithoutReplacing(*moved, source);
                    renamed->failure = QStringLiteral("The catalogue could not be updated.");
                    return true;
                }
                renamed->path = moved;
                return true;
            });
            if (!moved)
                renamed->failure = moveFailure(source, code);
        },
        [this, id = shot.id, oldName = shot.name, renamed, tell] {
            if (!renamed->failure.isEmpty())
                setFailureStatus(QStringLiteral("Rename failed: ") + renamed->failure, renameTopic);
            if (renamed->path) {
                // A rename that worked says nothing, but an earlier
                // failure no longer stands.
                actionSucceeded();
                refreshShots({id});
            }
            tell(renamed->path ? QFileInfo(*renamed->path).fileName() : oldName);
        });
}

void Store::addTag(const QString &tag, const QList<Shot> &shots)
{
    const QString cleaned = cleanedTag(tag);
    // Commas alone would make a tag of spaces: a blank chip, a nameless row.
    if (cleaned.isEmpty())
        return;
    // One commit for the whole selection.
    bool tagged = true;
    m_db->transaction([&] {
        for (const Shot &shot : shots)
            tagged &= m_db->changeTags(shot.id, [&](QStringList tags) { return shot_text::withTag(std::move(tags), cleaned); });
        return true;
    });
    refreshShots(idsOf(shots));
    if (tagged)
        actionSucceeded();
}

void Store::assignProject(const QString &project, const QList<Shot> &shots)
{
    const QString name = project.trimmed();
    if (name.isEmpty())
        return;
    if (!readStoredList(settings_keys::projects).contains(name)) {
        m_settings->changeProjects([name](QStringList projects) {
            if (!projects.contains(name)) {
                projects.append(name);
                const QCollator collator = finderCollator();
                std::stable_sort(projects.begin(), projects.end(),
                                 [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
            }
            return projects;
        });
    }
    const QString tag = QStringLiteral("project:") + name;
    m_db->transaction([&] {
        for (const Shot &shot : shots)
            m_db->changeTags(shot.id, [&](QStringList tags) { return shot_text::withTag(std::move(tags), tag); });
        return true;
    });
    refreshShots(idsOf(shots));
    setStatus(QStringLiteral("Added to ") + name);
}

void Store::removeTag(const QString &tag, const Shot &shot)
{
    const bool removed = m_db->changeTags(shot.id, [&](QStringList tags) {
        tags.removeAll(tag);
        return tags;
    });
    refreshShots({shot.id});
    if (removed)
        actionSucceeded();
}

void Store::setNote(const QString &note, const Shot &shot)
{
    const bool written = m_db->setNote(shot.id, note);
    refreshShots({shot.id});
    if (written)
        actionSucceeded();
}

void Store::setShownName(const QString &name, const Shot &shot)
{
    const bool written = m_db->setShownName(shot.id, name.trimmed());
    refreshShots({shot.id});
    if (written)
        actionSucceeded();
}

void Store::toggleFavorite(const Shot &shot)
{
    const bool written = m_db->setFavorite(shot.id, !shot.favorite);
    refreshShots({shot.id});
    if (written)
        actionSucceeded();
}
