// Shared by the scanning and pipeline tests: a store over temporary source and
// library folders with fake engines, a fake capture shelf and a watcher whose
// events the test fires itself.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QThreadPool>

#include <atomic>

#include "core/shot_file.h"
#include "store/vanished_files.h"
#include "store_fixture.h"
#include "support/event_wait.h"

namespace store_testing {

class FakeShelf : public ShelfService {
public:
    QList<qint64> shown;
    void show(Store &, const Shot &shot) override { shown.append(shot.id); }
    void hide() override {}
};

class FixedTracker : public FrontmostTracking {
public:
    AppAttribution appForCaptureAt(TimeStamp) override { return {QStringLiteral("Safari"), QStringLiteral("org.example.safari")}; }
};

class FiringWatcher : public FolderWatching {
public:
    explicit FiringWatcher(std::function<void()> changed, QStringList *watched)
        : m_changed(std::move(changed)), m_watched(watched) {}
    void watch(const QStringList &paths) override { *m_watched = paths; }
    void fire() { m_changed(); }

private:
    std::function<void()> m_changed;
    QStringList *m_watched;
};

// Engines that answer from the file name, count their calls and can be told
// to fail for some files.
struct FakeEngines {
    std::atomic<int> recognitions = 0;
    std::atomic<int> detections = 0;
    std::atomic<int> hashes = 0;
    std::atomic<bool> recognizerMissing = false; // the recogniser cannot start
    QMutex mutex;
    QStringList unreadable;           // names whose hash is 0
    QHash<QString, QString> texts;    // name -> recognised text
    QHash<QString, QStringList> codes; // name -> payloads
    QHash<QString, quint64> fixedHashes; // name -> hash

    Analysers analysers()
    {
        Analysers a;
        a.recognizeText = [this](const QString &path) -> std::optional<QString> {
            ++recognitions;
            if (recognizerMissing)
                return std::nullopt;
            QMutexLocker lock(&mutex);
            return texts.value(QFileInfo(path).fileName(), QStringLiteral("text of ") + QFileInfo(path).fileName());
        };
        a.barcodes = [this](const QString &path) {
            ++detections;
            QMutexLocker lock(&mutex);
            return codes.value(QFileInfo(path).fileName());
        };
        a.perceptualHash = [this](const QString &path) -> quint64 {
            ++hashes;
            QMutexLocker lock(&mutex);
            if (unreadable.contains(QFileInfo(path).fileName()) || !QFileInfo::exists(path))
                return 0;
            if (fixedHashes.contains(QFileInfo(path).fileName()))
                return fixedHashes.value(QFileInfo(path).fileName());
            return qHash(QFileInfo(path).fileName()) | 1;
        };
        a.sensitiveKinds = [](const QString &text) {
            QStringList kinds;
            if (text.contains(QStringLiteral("password")))
                kinds << QStringLiteral("Password");
            if (text.contains(QStringLiteral("token")))
                kinds << QStringLiteral("Token");
            return kinds;
        };
        return a;
    }
};

class KeepingTest : public StoreTest {
protected:
    QString sources = home.path("Inbox");
    QString library = home.library();
    FakeEngines engines;
    std::shared_ptr<FakeShelf> shelf = std::make_shared<FakeShelf>();
    FiringWatcher *watcher = nullptr;
    QStringList watched;

    // A store gone at the end of a test may leave a batch of its pipelines
    // running on the pool, calling into these engines: they go only after it.
    ~KeepingTest() override { QThreadPool::globalInstance()->waitForDone(); }

    void SetUp() override
    {
        QDir().mkpath(sources);
        QDir().mkpath(library);
        // Written before any store exists, so that its start-up reads them.
        Settings settings(*suite);
        settings.setSources({sources});
        settings.setLibraryRoot(library);
        settings.setRunOCR(true);
    }

    StoreDependencies keepingDependencies(DefaultsSuite *ownSuite = nullptr, Environment *ownEnv = nullptr)
    {
        StoreDependencies deps = dependencies(ownSuite, ownEnv);
        deps.analysers = engines.analysers();
        deps.shelf = shelf;
        deps.makeTracker = [] { return std::make_unique<FixedTracker>(); };
        deps.makeWatcher = [this](std::function<void()> changed) {
            auto made = std::make_unique<FiringWatcher>(std::move(changed), &watched);
            watcher = made.get();
            return made;
        };
        return deps;
    }

    // The main application's store: no scan at start-up.
    std::unique_ptr<Store> makeWindowStore() { return std::make_unique<Store>(keepingDependencies()); }

    // The companion's store: watches, scans and re-checks at start-up.
    std::unique_ptr<Store> makeWorkerStore(DefaultsSuite *ownSuite = nullptr, Environment *ownEnv = nullptr)
    {
        StoreDependencies deps = keepingDependencies(ownSuite, ownEnv);
        deps.isMenuBarHelper = true;
        return std::make_unique<Store>(std::move(deps));
    }

    static QString writeFile(const QString &path, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }

    static QString writePng(const QString &path, QSize size = QSize(8, 6))
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "PNG");
        return path;
    }

    static QStringList namesOf(const QList<Shot> &shots)
    {
        QStringList names;
        for (const Shot &shot : shots)
            names << shot.name;
        names.sort();
        return names;
    }
};

} // namespace store_testing
