// Edits of one shot's own data: its file name, tags, projects, note, favourite
// flag and shown name. Each writes the catalogue and puts the rows it wrote,
// read again, into the published library.
#include "store/store.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/finder_order.h"
#include "store/shot_name.h"

namespace {

// Why a file could not be moved, in the words a file manager would use.
QString moveFailure(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("“%1” couldn’t be found.").arg(file.fileName());
    if (!QFileInfo(file.absolutePath()).isWritable())
        return QStringLiteral("You don’t have permission to rename “%1”.").arg(file.fileName());
    return QStringLiteral("“%1” couldn’t be moved.").arg(file.fileName());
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

void Store::rename(const Shot &shot, const QString &newName)
{
    QString name = shot_text::trimSpaces(newName);
    if (name.isEmpty() || name == shot.name)
        return;
    // A typed "/" or ".." would move the file out of its folder.
    if (const QString problem = shot_name::problem(name); !problem.isEmpty()) {
        setStatus(QStringLiteral("Rename failed: ") + problem);
        return;
    }
    name = shot_name::withExtension(name, QFileInfo(shot.path).fileName());
    const QString destination = QFileInfo(shot.path).absolutePath() + QLatin1Char('/') + name;
    struct Renamed {
        bool moved = false;
        QString failure;
    };
    auto renamed = std::make_shared<Renamed>();
    // On the writer: the commit waits for the disk, and for the other
    // process's write lock. The lock is held from before the move until the
    // row follows: a scan of the other process never sees the file in flight.
    writeInBackground(
        [id = shot.id, source = shot.path, filed = shot.filed, destination, renamed](Database &db) {
            std::optional<QString> moved;
            db.transaction([&] {
                moved = shot_file::moveWithoutReplacing(source, destination);
                if (!moved)
                    return true;
                // The row must keep pointing at the file: put the file back.
                if (!db.setPath(id, *moved, filed)) {
                    shot_file::moveWithoutReplacing(*moved, source);
                    renamed->failure = QStringLiteral("The catalogue could not be updated.");
                }
                return true;
            });
            renamed->moved = moved.has_value();
            if (!moved)
                renamed->failure = moveFailure(source);
        },
        [this, id = shot.id, renamed] {
            if (!renamed->failure.isEmpty())
                setStatus(QStringLiteral("Rename failed: ") + renamed->failure);
            if (renamed->moved)
                refreshShots({id});
        });
}

void Store::addTag(const QString &tag, const QList<Shot> &shots)
{
    QString cleaned = shot_text::trimSpaces(tag);
    cleaned.replace(QLatin1Char(','), QLatin1Char(' '));
    if (cleaned.isEmpty())
        return;
    // One commit for the whole selection.
    m_db->transaction([&] {
        for (const Shot &shot : shots)
            m_db->changeTags(shot.id, [&](QStringList tags) { return shot_text::withTag(std::move(tags), cleaned); });
        return true;
    });
    refreshShots(idsOf(shots));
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
    m_db->changeTags(shot.id, [&](QStringList tags) {
        tags.removeAll(tag);
        return tags;
    });
    refreshShots({shot.id});
}

void Store::setNote(const QString &note, const Shot &shot)
{
    m_db->setNote(shot.id, note);
    refreshShots({shot.id});
}

void Store::setShownName(const QString &name, const Shot &shot)
{
    m_db->setShownName(shot.id, name.trimmed());
    refreshShots({shot.id});
}

void Store::toggleFavorite(const Shot &shot)
{
    m_db->setFavorite(shot.id, !shot.favorite);
    refreshShots({shot.id});
}
