// The near-duplicate groups of the library, worked out once for each list of
// shots the store publishes however often a sheet asks. Shots whose hashes are
// near are shown as duplicates only once their recognised texts, where both
// have words, say the same and their pictures are compared and found alike:
// a verdict is kept for each pair while neither file nor text changes. The
// review of near duplicates and the cleanup suggestions both take their
// groups from here. Safe on any thread; a list with new candidates decodes
// their files.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/shot.h"

class NearDuplicateGroups {
public:
    using Groups = QList<QList<Shot>>;

    // The process's: the sheets opened one after another share the work.
    static std::shared_ptr<NearDuplicateGroups> shared();

    // Whether two shots show the same picture; called on worker threads for
    // pairs whose texts do not tell them apart.
    using Judge = std::function<bool(const Shot &first, const Shot &member)>;

    // Compares the files' pictures (look_alike).
    NearDuplicateGroups();
    explicit NearDuplicateGroups(Judge judge);

    // The groups of `shots`, with the records of `shots`.
    std::shared_ptr<const Groups> of(const QList<Shot> &shots);

private:
    // What the grouping reads of each shot, in order.
    struct Key {
        qint64 id;
        qint64 phash;
        TimeStamp date;
        bool operator==(const Key &) const = default;
    };

    // A pair's verdict holds while both shots keep their file, size and text.
    struct Verdict {
        QString firstPath;
        QString memberPath;
        qint64 firstBytes = 0;
        qint64 memberBytes = 0;
        QString firstText;
        QString memberText;
        bool alike = false;
    };

    // `candidates` (hash groups of `shots`) with every member confirmed.
    QList<QList<qsizetype>> confirmed(const QList<Shot> &shots, const QList<QList<qsizetype>> &candidates);

    Judge m_judge;
    std::mutex m_mutex;
    QHash<std::pair<qint64, qint64>, Verdict> m_verdicts;
    // The list itself is not held: the store changes a few records of a list
    // in place, and a second owner would make it copy all of them on the
    // main thread.
    std::vector<Key> m_keys;
    QList<QList<qsizetype>> m_positions;
    bool m_known = false;
};
