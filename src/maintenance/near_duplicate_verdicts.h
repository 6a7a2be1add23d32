// The verdicts of the near-duplicate comparison kept on disk between starts:
// whether two shots, each named by a fingerprint of its file (path, size,
// modification time) and of its recognised text, are copies. Only the pairs
// whose pictures had to be compared are kept. A file that cannot be read or
// is not one of these is started afresh; one that cannot be written leaves
// the verdicts in memory only. Not thread-safe: its owner serialises use.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

#include "core/shot.h"

class NearDuplicateVerdicts {
public:
    using Pair = std::pair<quint64, quint64>;

    explicit NearDuplicateVerdicts(QString path);

    const QString &path() const { return m_path; }

    // The verdict for two fingerprints in either order, when one is kept.
    std::optional<bool> find(quint64 a, quint64 b);
    // Keeps verdicts found since (written at once).
    void add(const QList<std::pair<Pair, bool>> &found);
    // Drops every verdict that names a fingerprint not in `current`: a shot
    // gone from the library, or whose file or text changed.
    void keepOnly(const QSet<quint64> &current);

    // The fingerprint of a shot's file as it is now and of its text; 0 when
    // the file cannot be read.
    static quint64 fingerprint(const Shot &shot);

private:
    void load();
    bool write(const QList<std::pair<Pair, bool>> &rows, bool replaceAll);

    QString m_path;
    bool m_loaded = false;
    QHash<Pair, bool> m_verdicts;
};
