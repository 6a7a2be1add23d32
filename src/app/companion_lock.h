// The companion's lock: at most one companion per user does the background
// work, since two would scan and recognise everything twice. The kernel drops
// the lock when its process ends, so a crash leaves nothing stale behind.
#pragma once

#include <QString>

class CompanionLock {
public:
    // The lock file in the runtime folder.
    static QString filePath(const QString &runtimeFolder);

    CompanionLock() = default;
    ~CompanionLock();
    CompanionLock(const CompanionLock &) = delete;
    CompanionLock &operator=(const CompanionLock &) = delete;

    // Takes the lock at `path` for as long as this object lives. False when
    // another process holds it, or, with the reason in `error`, when the file
    // cannot be opened.
    bool tryAcquire(const QString &path, QString *error);
    bool isAcquired() const { return m_fd >= 0; }

    // Whether some process holds the lock at `path`; does not keep it.
    static bool isHeld(const QString &path);

private:
    int m_fd = -1;
};
