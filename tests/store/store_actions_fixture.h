// The store fixture with the desktop services the actions hand shots to: the
// real Trash (under the test's data folder) and clipboard, and a recording
// workspace, share picker and capture shelf.
#pragma once

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "platform/desktop_services.h"
#include "store_fixture.h"

namespace store_testing {

// Records what actions hand to the workspace instead of opening anything: each URL opened and each
// path revealed is appended in call order, so a test can check what an action passed on.
class RecordingWorkspace : public desktop::Workspace {
public:
    QList<QUrl> opened;
    QStringList revealed;
    void open(const QUrl &url) override { opened.append(url); }
    void reveal(const QString &path) override { revealed.append(path); }
    // Always reports success without using the path, so an action that mails a shot never sees a
    // failure here.
    bool mailAttachment(const QString &) override { return true; }
};

// Keeps every picked path in order but only the latest report callback, so a test can call it
// afterwards to answer the action that asked.
class RecordingSharePicker : public desktop::SharePicker {
public:
    QStringList picked;
    Report report;
    bool pick(const QString &path, Report told) override
    {
        picked.append(path);
        // A second pick replaces the first pick's callback; only the last one can still be
        // answered.
        report = std::move(told);
        return true;
    }
};

class RecordingShelf : public ShelfService {
public:
    // Counts hide calls; show is ignored, so only hiding is observable.
    int hidden = 0;
    void show(Store &, const Shot &) override {}
    void hide() override { ++hidden; }
};

class RecordingPreview : public PreviewService {
public:
    QList<QUrl> urls;
    // Stays -1 until show is called, so a test can tell that no preview was ever asked for.
    int start = -1;
    void show(const QList<QUrl> &shown, int startIndex) override
    {
        // Each call replaces the previous URLs and index rather than appending, so only the latest
        // preview is kept.
        urls = shown;
        start = startIndex;
    }
    void closeAndForget() override {}
};

class ActionsTest : public StoreTest {
protected:
    // The store is given these same shared pointers in actionDependencies, so the test reads what
    // the store did through these members.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<RecordingSharePicker> picker = std::make_shared<RecordingSharePicker>();
    std::shared_ptr<RecordingShelf> shelf = std::make_shared<RecordingShelf>();
    std::shared_ptr<RecordingPreview> shown = std::make_shared<RecordingPreview>();
    QString folder = home.path("Shots");

    // Starts from the base fixture's dependencies and replaces only the desktop services: trash
    // and clipboard are the real ones, the rest are the recorders above.
    StoreDependencies actionDependencies()
    {
        StoreDependencies deps = dependencies();
        deps.trash = std::make_shared<desktop::LinuxTrash>();
        deps.clipboard = std::make_shared<desktop::SystemClipboard>();
        deps.workspace = workspace;
        deps.sharePicker = picker;
        deps.shelf = shelf;
        deps.preview = shown;
        return deps;
    }

    // Every store made here shares the fixture's recorders, so two stores in one test append to
    // the same lists.
    std::unique_ptr<Store> makeActionStore() { return std::make_unique<Store>(actionDependencies()); }

    // Catalogues a shot at folder/name; `bytes` is the recorded size (-1: the file's).
    Shot add(Store &store, const QString &name, qint64 bytes = -1, const QString &in = {}, bool filed = false)
    {
        // An empty `in` means the fixture's Shots folder.
        const QString path = QDir(in.isEmpty() ? folder : in).filePath(name);
        Shot shot;
        shot.path = path;
        shot.name = name;
        shot.date = noon;
        shot.added = noon;
        shot.filed = filed;
        // A negative `bytes` reads the size from disk; QFileInfo::size gives 0 for a file that
        // does not exist, so a shot added before its file is written records 0.
        shot.bytes = bytes >= 0 ? bytes : QFileInfo(path).size();
        // The id comes from the insert; reload lets the store see the row, and the caller gets the
        // row as the database returns it rather than the local copy.
        shot.id = store.database().insert(shot);
        store.reload();
        return *store.database().shot(shot.id);
    }

    // Runs the event loop until `done` holds (or a generous limit passes).
    template <typename Pred>
    static bool settleUntil(Pred done)
    {
        QElapsedTimer timer;
        timer.start();
        // Processes events in slices of up to 20 ms for at most 60 seconds; done() is checked once
        // more on return, so a condition that turned true on the last pass still counts.
        while (!done() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

// A screenshot-like PNG: window chrome, blocks of colour and lines of text.
inline bool writeScreenshot(const QString &path, QSize size = QSize(640, 400), int seed = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    // A 28-pixel bar across the top, then a side panel a quarter of the width wide.
    painter.fillRect(0, 0, size.width(), 28, QColor(222, 222, 222));
    painter.fillRect(12, 40, size.width() / 4, size.height() - 52, QColor(235, 238, 245));
    painter.setPen(Qt::black);
    for (int line = 0; line * 18 + 60 < size.height(); ++line)
        painter.drawText(size.width() / 4 + 30, 60 + line * 18,
                         QStringLiteral("Line %1 of a screenshot, invoice %2, total %3.50").arg(line).arg(seed).arg(line * 7));
    // The painter must finish before the image is saved.
    painter.end();
    // Parent folders are created first, so the path may lie in folders that do not exist yet; the
    // result is whether the save succeeded.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

} // namespace store_testing
