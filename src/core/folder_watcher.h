// Tells its owner, on the main thread, that something changed somewhere in or below a set of
// folders, without saying what; the owner rescans to find out.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class FolderWatcher {
public:
    using Callback = std::function<void()>;

    // A burst of events is gathered this long before the owner hears of it; the first event
    // after a quiet spell is passed on at once.
    static constexpr std::chrono::milliseconds latency{600};
    // How long a change announced with noteOwnChange() is recognised as ours.
    static constexpr std::chrono::milliseconds ownChangeLifetime{5000};

    explicit FolderWatcher(Callback onChange);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    // Replaces whatever was watched by exactly these folders (each with everything below it);
    // an empty list stops watching. A folder that does not exist yet is taken up when it appears.
    void watch(const QStringList &folders);

    // Announces that this process is about to create, write, move or remove the file or folder
    // at `path`. The kernel cannot say who made a change, so a batch made only of announced
    // changes reaches no owner. A move touches two paths: announce both. Callable from any thread.
    static void noteOwnChange(const QString &path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
