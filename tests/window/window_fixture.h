// A store over a temporary catalogue, as the store's own tests make it, with
// the helpers the window's suites share.
#pragma once

#include <QApplication>
#include <QTest>

#include "store/store_fixture.h"

namespace window_testing {

using namespace store_testing;

// Records what reaches the Trash and the clipboard.
class RecordingTrash : public desktop::Trash {
public:
    QList<QStringList> calls;
    void moveToTrash(const QStringList &paths, QObject *, std::function<void(const desktop::TrashOutcome &)>) override
    {
        calls << paths;
    }
    desktop::TrashOutcome moveHere(const QStringList &paths) override
    {
        calls << paths;
        return {};
    }
};

class RecordingClipboard : public desktop::Clipboard {
public:
    QStringList texts;
    void setText(const QString &text) override { texts << text; }
    void setImage(const QImage &) override {}
    void setTable(const QList<QStringList> &) override {}
    void setFile(const QString &) override {}
};

class RecordingPins : public PinService {
public:
    QList<qint64> pinned;
    int unpinnedAll = 0;
    void pin(const Shot &shot) override { pinned << shot.id; }
    void unpin(qint64) override {}
    void unpinAll() override { ++unpinnedAll; }
};

class WindowTest : public StoreTest {
protected:
    std::shared_ptr<RecordingPins> pins = std::make_shared<RecordingPins>();
    std::shared_ptr<RecordingTrash> trash = std::make_shared<RecordingTrash>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::unique_ptr<Store> store = makeWindowStore();

    std::unique_ptr<Store> makeWindowStore()
    {
        StoreDependencies deps = dependencies();
        deps.trash = trash;
        deps.clipboard = clipboard;
        deps.pins = pins;
        return std::make_unique<Store>(deps);
    }

    // Inserts shots and reloads; returns their ids in order.
    QList<qint64> addShots(const QList<Spec> &specs)
    {
        QList<qint64> ids;
        for (const Spec &spec : specs)
            ids << insert(store->database(), home.library(), spec);
        store->reload();
        return ids;
    }
};

} // namespace window_testing
