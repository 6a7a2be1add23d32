// The volumes the watched folders lie on. An unmounted volume often leaves its
// mount point behind as an empty folder, which a scan would take for a folder
// whose files were all deleted. Mount points are remembered while they are
// mounted, and those the system mounts by its table of file systems count
// too, so that files on an absent one are out of reach, not gone.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class MountedVolumes {
public:
    struct Table {
        QStringList mounted;    // mount points mounted now
        QStringList configured; // mount points the system is set up to mount
    };
    using TableReader = std::function<Table()>;

    // Null: the process's mount table and the system's table of file systems.
    explicit MountedVolumes(TableReader read = {});

    // The mount points the roots depend on (a root itself, a folder above it
    // or one below it) that are not mounted now.
    QStringList absent(const QStringList &roots);

    // /proc/self/mountinfo and /etc/fstab.
    static Table systemTable();

private:
    TableReader m_read;
    QSet<QString> m_seen;
};
