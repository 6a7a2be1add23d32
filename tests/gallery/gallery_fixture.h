// A store over a small catalogue for the gallery's views, with a thumbnail
// loader whose decoder makes a plain image without reading any file.
#pragma once

#include <QApplication>

#include <memory>

#include "core/settings.h"
#include "platform/desktop_services.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "store/store_fixture.h"

namespace gallery_testing {

using namespace store_testing;

// Records what would go to the Trash, and says it went.
class FakeTrash : public desktop::Trash {
public:
    QList<QStringList> calls;
    void moveToTrash(const QStringList &paths, QObject *, std::function<void(const desktop::TrashOutcome &)> done) override
    {
        calls.append(paths);
        done(desktop::TrashOutcome{paths, QString()});
    }
    desktop::TrashOutcome moveHere(const QStringList &paths) override
    {
        calls.append(paths);
        return desktop::TrashOutcome{paths, QString()};
    }
};

// Records what would open in its default application.
class OpenedFiles : public desktop::Workspace {
public:
    QList<QUrl> opened;
    void open(const QUrl &url) override { opened.append(url); }
    void reveal(const QString &) override {}
    bool mailAttachment(const QString &) override { return true; }
};

class GalleryTest : public StoreTest {
protected:
    std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>();
    std::shared_ptr<OpenedFiles> workspace = std::make_shared<OpenedFiles>();
    std::unique_ptr<Store> store;
    ThumbCache cache;
    ThumbLoader loader{cache, [](const QString &, bool) {
                           QImage image(64, 40, QImage::Format_RGB32);
                           image.fill(Qt::darkGray);
                           return image;
                       }, 1};

    void SetUp() override
    {
        StoreDependencies deps = dependencies();
        deps.trash = trash;
        deps.workspace = workspace;
        store = std::make_unique<Store>(deps);
        store->setFilter(Filter::all());
    }

    // Catalogues shots named "shot 0.png"... one hour apart, newest last.
    QList<qint64> addShots(int count, const std::function<void(int, Spec &)> &adjust = {})
    {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            Spec spec{QStringLiteral("shot %1.png").arg(i)};
            spec.date = noon - 3600.0 * (count - i);
            if (adjust)
                adjust(i, spec);
            ids.append(insert(store->database(), home.library(), spec));
        }
        store->reload();
        settle();
        return ids;
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

} // namespace gallery_testing
