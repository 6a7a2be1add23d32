// Whether a catalogued file that is not at its path is gone for good, or only
// out of reach (an unmounted drive, a folder without permission), in which
// case its row and its analysis must stay.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class FileReach {
public:
    enum class State { present, gone, unreachable };

    // `roots` are the watched folders and the library root: below a root that
    // can be read, a missing sub-folder is really gone. Below an absent volume
    // (a mount point with nothing mounted) nothing is gone, only out of reach.
    explicit FileReach(QStringList roots = {}, QStringList absentVolumes = {});

    State state(const QString &path);
    // A folder whose entries can be listed. Remembered for the object's life.
    bool canList(const QString &folder);

private:
    QStringList m_roots;
    QStringList m_absentVolumes;
    QHash<QString, bool> m_listable;
};
