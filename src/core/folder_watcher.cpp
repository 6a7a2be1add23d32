#include "folder_watcher.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Events of the same operation (a file created, then closed after writing) reach us a few
// microseconds apart; gathering them this briefly keeps one write to one batch.
constexpr std::chrono::milliseconds kSettle{50};

// Content writes are seen once, when the writer closes the file, rather than per write call.
constexpr uint32_t kEventMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Process-wide record of the paths our own code is about to change, with the time each was
// announced. Entries expire on their own; a path may see several events (create, close).
class OwnChanges {
public:
    static OwnChanges &instance()
    {
        static OwnChanges registry;
        return registry;
    }

    void note(const QString &path)
    {
        const qint64 now = m_clock.elapsed();
        std::lock_guard lock(m_mutex);
        prune(now);
        m_noted.insert(QDir::cleanPath(path), now);
    }

    bool contains(const QString &path)
    {
        const qint64 now = m_clock.elapsed();
        std::lock_guard lock(m_mutex);
        const auto it = m_noted.constFind(path);
        return it != m_noted.constEnd() && now - it.value() <= FolderWatcher::ownChangeLifetime.count();
    }

private:
    OwnChanges() { m_clock.start(); }

    void prune(qint64 now)
    {
        for (auto it = m_noted.begin(); it != m_noted.end();) {
            if (now - it.value() > FolderWatcher::ownChangeLifetime.count())
                it = m_noted.erase(it);
            else
                ++it;
        }
    }

    std::mutex m_mutex;
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_noted;
};

bool isAtOrBelow(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

std::atomic<bool> g_limitLogged{false};

} // namespace

struct FolderWatcher::Private {
    Callback onChange;
    QStringList roots;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer batch;
    QElapsedTimer sinceDelivery;
    // Every watched folder: those inside the watched trees and, for a tree that does not exist
    // yet, its nearest existing ancestor.
    QHash<int, QString> folderOf;
    QHash<QString, int> watchOf;

    void stop();
    void start();
    void readEvents();
    bool handleEvent(const inotify_event &event, bool &structureChanged);
    bool takeUpRoots();
    void addFolder(const QString &path, bool followLink);
    void addTree(const QString &path);
    void removeTree(const QString &path);
    bool insideTree(const QString &path) const;
    void changeSeen();
};

void FolderWatcher::Private::stop()
{
    batch.stop();
    notifier.reset();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    folderOf.clear();
    watchOf.clear();
}

void FolderWatcher::Private::start()
{
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { readEvents(); });
    takeUpRoots();
}

void FolderWatcher::Private::addFolder(const QString &path, bool followLink)
{
    if (watchOf.contains(path))
        return;
    uint32_t mask = kEventMask;
    if (!followLink)
        mask |= IN_DONT_FOLLOW;
    const int wd = ::inotify_add_watch(fd, QFile::encodeName(path).constData(), mask);
    if (wd < 0) {
        if (errno == ENOSPC && !g_limitLogged.exchange(true))
            qWarning().noquote() << "Lumbrix: the limit of watched folders (fs.inotify.max_user_watches) is reached;"
                                    " changes below"
                                 << path << "are not seen";
        return;
    }
    // The kernel hands out one descriptor per folder; a second path to it replaces the first.
    if (const auto old = folderOf.constFind(wd); old != folderOf.constEnd())
        watchOf.remove(old.value());
    folderOf.insert(wd, path);
    watchOf.insert(path, wd);
}

void FolderWatcher::Private::addTree(const QString &path)
{
    // Walking the new folder closes the race with whatever was created in it before its watch
    // existed: its subfolders get watches too, and the rescan that follows finds its files.
    addFolder(path, roots.contains(path));
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        addFolder(it.next(), false);
}

void FolderWatcher::Private::removeTree(const QString &path)
{
    for (auto it = watchOf.begin(); it != watchOf.end();) {
        if (isAtOrBelow(it.key(), path)) {
            ::inotify_rm_watch(fd, it.value());
            folderOf.remove(it.value());
            it = watchOf.erase(it);
        } else {
            ++it;
        }
    }
}

bool FolderWatcher::Private::insideTree(const QString &path) const
{
    for (const QString &root : roots) {
        if (isAtOrBelow(path, root))
            return true;
    }
    return false;
}

// Watches every root that exists and, for each one that does not, its nearest existing
// ancestor. Returns whether a root that was missing has appeared.
bool FolderWatcher::Private::takeUpRoots()
{
    bool appeared = false;
    for (const QString &root : roots) {
        if (watchOf.contains(root))
            continue;
        if (QFileInfo(root).isDir()) {
            addTree(root);
            appeared = true;
            continue;
        }
        QString ancestor = root;
        while (!ancestor.isEmpty() && ancestor != QLatin1String("/")) {
            ancestor = QFileInfo(ancestor).path();
            if (QFileInfo(ancestor).isDir()) {
                addFolder(ancestor, true);
                break;
            }
        }
    }
    return appeared;
}

void FolderWatcher::Private::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    bool changed = false;
    bool structureChanged = false;
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            changed |= handleEvent(*event, structureChanged);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (structureChanged)
        changed |= takeUpRoots();
    if (changed)
        changeSeen();
}

// Returns whether the event is a change in a watched tree that this process did not announce.
bool FolderWatcher::Private::handleEvent(const inotify_event &event, bool &structureChanged)
{
    if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: some of them may have been new folders that still need watches.
        for (const QString &root : roots) {
            if (watchOf.contains(root))
                addTree(root);
        }
        structureChanged = true;
        return true;
    }
    const auto folder = folderOf.constFind(event.wd);
    if (folder == folderOf.constEnd())
        return false;
    const QString folderPath = folder.value();
    if (event.mask & IN_IGNORED) {
        // The folder is gone (or its watch was removed with its tree).
        watchOf.remove(folderPath);
        folderOf.remove(event.wd);
        structureChanged = true;
        return false;
    }
    if (event.mask & IN_MOVE_SELF) {
        // The watch follows the folder to wherever it went; its old path no longer leads there.
        removeTree(folderPath);
        structureChanged = true;
        return insideTree(folderPath) && !OwnChanges::instance().contains(folderPath);
    }
    const QString path
        = event.len > 0 ? childPath(folderPath, QFile::decodeName(event.name)) : folderPath;
    const bool isFolder = event.mask & IN_ISDIR;
    if (isFolder && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
        if (insideTree(path))
            addTree(path);
        structureChanged = true;
    } else if (isFolder && (event.mask & (IN_DELETE | IN_MOVED_FROM))) {
        removeTree(path);
        structureChanged = true;
    } else if (event.mask & IN_DELETE_SELF) {
        structureChanged = true;
    }
    // Scans pass over hidden entries: a writer's hidden temporary file (the
    // capture tool's, before it takes its name) changes nothing they see.
    if (event.len > 0 && event.name[0] == '.')
        return false;
    return insideTree(path) && !OwnChanges::instance().contains(path);
}

void FolderWatcher::Private::changeSeen()
{
    if (batch.isActive())
        return; // joins the batch already gathering
    using namespace std::chrono;
    const bool quiet = !sinceDelivery.isValid() || sinceDelivery.elapsed() >= latency.count();
    batch.start(quiet ? kSettle : latency - milliseconds(sinceDelivery.elapsed()));
}

FolderWatcher::FolderWatcher(Callback onChange)
    : d(std::make_unique<Private>())
{
    d->onChange = std::move(onChange);
    d->batch.setSingleShot(true);
    d->batch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&d->batch, &QTimer::timeout, &d->batch, [p = d.get()] {
        p->sinceDelivery.start();
        if (p->onChange)
            p->onChange();
    });
}

FolderWatcher::~FolderWatcher()
{
    d->stop();
}

void FolderWatcher::watch(const QStringList &folders)
{
    d->stop();
    d->roots.clear();
    for (const QString &folder : folders) {
        const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!d->roots.contains(root))
            d->roots.append(root);
    }
    if (!d->roots.isEmpty())
        d->start();
}

void FolderWatcher::noteOwnChange(const QString &path)
{
    OwnChanges::instance().note(QFileInfo(path).absoluteFilePath());
}
