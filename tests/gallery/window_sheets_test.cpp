// The window's sheets and their flags, editor requests, re-locking, file drops
// and the multiple-selection pane.
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include "gallery/multi_selection_view.h"
#include "gallery/window_sheets.h"
#include "gallery_fixture.h"

using namespace gallery_testing;

// The store exists only after GalleryTest::SetUp, so the sheets are built after it, over a shown
// 800 x 600 window as parent.
class SheetsTest : public GalleryTest {
protected:
    QWidget window;
    std::unique_ptr<WindowSheets> sheets;
    void SetUp() override
    {
        GalleryTest::SetUp();
        window.resize(800, 600);
        window.show();
        sheets = std::make_unique<WindowSheets>(*store, &window);
    }
    // Rejects whatever sheet is open and lets the store react. A failed ASSERT here returns only
    // from this helper, not from the test.
    void closeSheet()
    {
        ASSERT_TRUE(sheets->currentDialog());
        sheets->currentDialog()->reject();
        settle();
    }
};

// The flags are set cleanup first, yet purge opens first, then cleanup, then recording. Rejecting
// each sheet clears its flag in the store and brings up the next.
TEST_F(SheetsTest, FlagsOpenSheetsInOrderAndClosingClearsThem)
{
    store->setShowCleanup(true);
    store->setShowPurge(true);
    store->setShowRecordingTools(true);
    settle();
    ASSERT_EQ(sheets->current(), WindowSheets::Sheet::purge);
    closeSheet();
    EXPECT_FALSE(store->showPurge());
    EXPECT_EQ(sheets->current(), WindowSheets::Sheet::cleanup);
    closeSheet();
    EXPECT_FALSE(store->showCleanup());
    // No recording: the placeholder, 420 x 260.
    ASSERT_EQ(sheets->current(), WindowSheets::Sheet::recording);
    EXPECT_EQ(sheets->currentDialog()->windowTitle(), QStringLiteral("No Recording"));
    EXPECT_EQ(sheets->currentDialog()->size(), QSize(420, 260));
    closeSheet();
    EXPECT_FALSE(store->showRecordingTools());
    EXPECT_FALSE(sheets->current());
}

// A sheet that takes several steps to make opens only once they are all
// taken, one a turn of the event loop, so that none holds up the window.
TEST_F(SheetsTest, ASheetStillBeingMadeOpensOnceReadyAStepATurn)
{
    int steps = 0;
    int made = 0;
    sheets->setFactory(
        WindowSheets::Sheet::purge,
        [&](QWidget *parent) {
            ++made;
            return new QDialog(parent);
        },
        WindowSheets::Lifetime::kept);
    sheets->setReadiness(WindowSheets::Sheet::purge, [&](QWidget *) { return ++steps >= 3; });
    store->setShowPurge(true);
    // Each turn of the loop takes at most one readiness step, and nothing is made or opened before
    // the check succeeds.
    for (int turn = 1; turn <= 2; ++turn) {
        QCoreApplication::processEvents();
        EXPECT_LE(steps, turn);
        EXPECT_EQ(made, 0);
        EXPECT_FALSE(sheets->currentDialog());
    }
    // Only once readiness succeeds is the factory called, exactly once, and the sheet opened.
    settle();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(sheets->current(), WindowSheets::Sheet::purge);
}

TEST_F(SheetsTest, EditRequestsAndRelocking)
{
    const QList<qint64> ids = addShots(2, [](int i, Spec &spec) {
        if (i == 1) {
            spec.sensitive = {QStringLiteral("Password")};
            spec.ocr = QStringLiteral("password: hunter2");
        }
    });
    const Shot plain = shotWithID(*store, ids[0]);
    const Shot secret = shotWithID(*store, ids[1]);

    struct Step {
        std::optional<qint64> request;
        std::optional<qint64> editing;
    };
    // The same shot twice, another shot, then an unknown id (ignored).
    const Step steps[] = {{ids[0], ids[0]}, {ids[0], ids[0]}, {ids[1], ids[1]}, {987654, ids[1]}};
    for (const Step &step : steps) {
        store->editRequestShotID = step.request;
        // A fresh nonce makes the store signal a new request even when the id repeats.
        store->setEditRequestNonce(QUuid::createUuid());
        settle();
        ASSERT_TRUE(sheets->editing());
        EXPECT_EQ(sheets->editing()->id, *step.editing);
        EXPECT_EQ(sheets->current(), WindowSheets::Sheet::editor);
    }

    // Unlocked, then locked again: the editor of the sensitive shot closes.
    store->withAccess({secret}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    ASSERT_TRUE(store->unlockedSensitiveIDs().contains(secret.id));
    store->lockSensitive();
    settle();
    EXPECT_FALSE(sheets->editing());
    EXPECT_FALSE(sheets->current());

    // The editor of a shot without sensitive kinds stays.
    sheets->setEditing(plain);
    store->withAccess({secret}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    store->lockSensitive();
    settle();
    ASSERT_TRUE(sheets->editing());
    EXPECT_EQ(sheets->editing()->id, plain.id);
}

// One drop with five URLs makes a single import call. It gets the four local ones in their dropped
// order, including the folder and the PDF, and drops only the remote URL.
TEST_F(SheetsTest, AMixedDropMakesOneImportOfTheLocalFiles)
{
    FileDropTarget target(*store, &window);
    QList<QList<QUrl>> calls;
    target.import = [&](const QList<QUrl> &urls) { calls.append(urls); };
    const QString folder = home.library();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder + "/a.png"), QUrl::fromLocalFile(folder + "/b.PNG"),
                  QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/c.pdf"),
                  QUrl(QStringLiteral("https://example.com/d.png"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QList<QUrl>{QUrl::fromLocalFile(folder + "/a.png"), QUrl::fromLocalFile(folder + "/b.PNG"),
                                     QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/c.pdf")}));

    // Nothing local: no import at all.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/e.png"))});
    QDropEvent webDrop(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &webDrop);
    EXPECT_EQ(calls.size(), 1);
}

class MultiSelectionTest : public GalleryTest {};

TEST_F(MultiSelectionTest, SummaryTagsAndHiddenShots)
{
    // ids[0] and ids[1] are filed, only ids[0] is tagged work, and ids[3] alone is no favourite;
    // the favourites are also set in the database and reloaded.
    const QList<qint64> ids = addShots(4, [](int i, Spec &spec) {
        spec.filed = i < 2;
        spec.tags = i == 0 ? QStringList{QStringLiteral("work")} : QStringList{};
        spec.favorite = i != 3;
    });
    for (int i = 0; i < 4; ++i)
        store->database().setFavorite(ids[i], i != 3);
    store->reload();
    settle();
    MultiSelectionView pane(*store);
    pane.show();

    // Every shot filed: no File button.
    store->setSelection({ids[0], ids[1]});
    settle();
    EXPECT_EQ(pane.selectedText(), QStringLiteral("2 shots"));
    EXPECT_TRUE(pane.fileButton().isHidden());
    store->setSelection({ids[0], ids[2]});
    settle();
    EXPECT_FALSE(pane.fileButton().isHidden());

    // A blank tag changes nothing and clears the field.
    SignalCount reloads(store.get(), &Store::shotsChanged);
    pane.tagField().setText(QStringLiteral("   "));
    emit pane.tagField().returnPressed();
    EXPECT_TRUE(pane.tagField().text().isEmpty());
    EXPECT_EQ(reloads.count(), 0);

    // Only the selected visible shots get the tag: hide ids[3] and select it too.
    store->setFilter(Filter::favorites());
    store->setSelection({ids[0], ids[2], ids[3]});
    settle();
    EXPECT_EQ(pane.selectedText(), QStringLiteral("2 shots"));
    pane.tagField().setText(QStringLiteral("work"));
    emit pane.tagField().returnPressed();
    settle();
    EXPECT_EQ(shotWithID(*store, ids[0]).tags, QStringList{QStringLiteral("work")});
    EXPECT_EQ(shotWithID(*store, ids[2]).tags, QStringList{QStringLiteral("work")});
    EXPECT_TRUE(shotWithID(*store, ids[3]).tags.isEmpty());

    // Hidden, the pane leaves its figures as they were; shown, it catches up.
    pane.hide();
    store->setFilter(Filter::all());
    store->setSelection({ids[0], ids[1], ids[2], ids[3]});
    settle();
    EXPECT_EQ(pane.selectedText(), QStringLiteral("2 shots"));
    pane.show();
    EXPECT_EQ(pane.selectedText(), QStringLiteral("4 shots"));
}
