// A store built headless over a temporary catalogue and defaults suite, with
// fake desktop services, a settable clock and a settable application focus.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "store/store.h"
#include "support/temp_home.h"

// Tests name only the fields of a shot they care about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace store_testing {

class FakeAuthenticator : public OwnerAuthenticator {
public:
    bool available = true;
    int requests = 0;
    std::function<void(Outcome)> pendingReply;

    bool canEvaluate() override { return available; }
    void authenticate(const QString &, std::function<void(Outcome)> reply) override
    {
        ++requests;
        pendingReply = std::move(reply);
    }
    // Answers the last request; the store handles it at the next turn of the loop.
    void answer(Outcome outcome)
    {
        auto reply = std::move(pendingReply);
        pendingReply = nullptr;
        reply(outcome);
    }
};

class FakePins : public PinService {
public:
    QList<qint64> pinned;
    QList<qint64> unpinned;
    void pin(const Shot &shot) override { pinned.append(shot.id); }
    void unpin(qint64 id) override { unpinned.append(id); }
    void unpinAll() override {}
};

class FakePreview : public PreviewService {
public:
    int closed = 0;
    void show(const QList<QUrl> &, int) override {}
    void closeAndForget() override { ++closed; }
};

class CountingWatcher : public FolderWatching {
public:
    void watch(const QStringList &) override {}
};

class CountingHotkeys : public HotkeyRegistry {
public:
    void registerAction(Action, std::function<void()>) override {}
    void unregister(quint32) override {}
};

// 2025-03-14 12:00:00 UTC; the tests run with TZ=UTC.
inline constexpr TimeStamp noon = 1741953600;

struct Environment {
    TimeStamp now = noon;
    bool active = true;
    std::function<void()> resign;
    int watchersMade = 0;
    int hotkeysMade = 0;
    std::shared_ptr<FakeAuthenticator> authenticator = std::make_shared<FakeAuthenticator>();
    std::shared_ptr<FakePins> pins = std::make_shared<FakePins>();
    std::shared_ptr<FakePreview> preview = std::make_shared<FakePreview>();
};

class StoreTest : public ::testing::Test {
protected:
    testing_support::TempHome home;
    QString suitePath = home.path("config/lumbrix/suite.json");
    QString cataloguePath = home.path("data/Lumbrix/lumbrix.sqlite");
    std::unique_ptr<DefaultsSuite> suite = std::make_unique<DefaultsSuite>(suitePath);
    Environment env;

    StoreDependencies dependencies(DefaultsSuite *ownSuite = nullptr, Environment *ownEnv = nullptr)
    {
        Environment *e = ownEnv ? ownEnv : &env;
        StoreDependencies deps;
        deps.isMenuBarHelper = false;
        deps.cataloguePath = cataloguePath;
        deps.suite = ownSuite ? ownSuite : suite.get();
        deps.now = [e] { return e->now; };
        deps.isApplicationActive = [e] { return e->active; };
        deps.observeResignActive = [e](QObject *, std::function<void()> resigned) {
            e->resign = std::move(resigned);
            return QMetaObject::Connection();
        };
        deps.authenticator = e->authenticator;
        deps.pins = e->pins;
        deps.preview = e->preview;
        deps.makeWatcher = [e](std::function<void()>) {
            ++e->watchersMade;
            return std::make_unique<CountingWatcher>();
        };
        deps.makeHotkeys = [e] {
            ++e->hotkeysMade;
            return std::make_unique<CountingHotkeys>();
        };
        return deps;
    }

    std::unique_ptr<Store> makeStore() { return std::make_unique<Store>(dependencies()); }

    // Runs what was queued on the main thread.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// A shot to insert: the fields tests vary, the rest defaults.
struct Spec {
    QString name;
    TimeStamp date = noon;
    bool filed = false;
    QString ocr;
    QStringList sensitive;
    QStringList tags;
    bool favorite = false;
    qint64 phash = 0;
    QString appName;
    QString bundleID;
    bool trusted = false;
    QString shownName;
};

// Inserts the shot into the catalogue and returns its id.
inline qint64 insert(Database &db, const QString &folder, const Spec &spec)
{
    Shot shot;
    shot.path = QDir(folder).filePath(spec.name);
    shot.name = spec.name;
    shot.date = spec.date;
    shot.added = spec.date;
    shot.filed = spec.filed;
    shot.tags = spec.tags;
    shot.appName = spec.appName;
    shot.bundleID = spec.bundleID;
    shot.appAttributionTrusted = spec.trusted;
    // As a scan records it: a row of another size is of a file written since.
    shot.bytes = QFileInfo(shot.path).size();
    const qint64 id = db.insert(shot);
    if (!spec.ocr.isEmpty() || !spec.sensitive.isEmpty())
        db.setOCR(id, spec.ocr, spec.sensitive);
    if (spec.favorite)
        db.setFavorite(id, true);
    if (spec.phash != 0)
        db.setHash(id, spec.phash);
    if (!spec.shownName.isEmpty())
        db.setShownName(id, spec.shownName);
    return id;
}

// Counts the emissions of one signal while it lives.
class SignalCount {
public:
    template <typename Sender, typename Signal>
    SignalCount(Sender *sender, Signal signal)
        : m_connection(QObject::connect(sender, signal, [this] { ++m_count; }))
    {
    }
    ~SignalCount() { QObject::disconnect(m_connection); }
    int count() const { return m_count; }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

inline Shot shotWithID(const Store &store, qint64 id)
{
    for (const Shot &shot : store.shots()) {
        if (shot.id == id)
            return shot;
    }
    ADD_FAILURE() << "no shot " << id;
    return Shot();
}

inline QList<qint64> idsOf(const QList<Shot> &shots)
{
    QList<qint64> ids;
    for (const Shot &shot : shots)
        ids.append(shot.id);
    return ids;
}

} // namespace store_testing
