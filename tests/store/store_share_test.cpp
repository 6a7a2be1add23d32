// Copying, handing files to the desktop, edit requests and similar shots.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include "held_image_format.h"
#include "store_actions_fixture.h"
#include "support/temp_home.h"

using namespace store_testing;
using Outcome = OwnerAuthenticator::Outcome;

namespace {

// Shortcut to the application clipboard, which every test here reads and resets.
QClipboard *clipboard() { return QGuiApplication::clipboard(); }

} // namespace

// Each row runs one copy action on a shot with only an id and OCR text, with "kept" on the
// clipboard beforehand.
TEST_F(ActionsTest, CopyTextAndTable)
{
    auto store = makeActionStore();
    struct Row {
        const char *name;
        QString ocr;
        void (Store::*action)(const Shot &);
        QString status;
        QString clipboardText;
    };
    const Row rows[] = {
        {"no text", "", &Store::copyText, "No text recognized", ""},
        {"text", "Hello\nWorld", &Store::copyText, "Copied text", "Hello\nWorld"},
        {"table", "Name  Price\nTea   3.50", &Store::copyAsTable, "Copied table", "Name\tPrice\nTea\t3.50"},
        {"table drops other lines", "Bill\r\n\r\n  Item    Cost  \nthanks a lot\nTax\u2003\u20031",
         &Store::copyAsTable, "Copied table", "Item\tCost\nTax\t1"},
        {"single spaces", "Name Price\nTea 3.50", &Store::copyAsTable, "No table-like rows found", "kept"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        clipboard()->setText("kept");
        Shot shot;
        shot.id = 1;
        shot.ocr = row.ocr;
        (store.get()->*row.action)(shot);
        EXPECT_EQ(store->status(), row.status);
        EXPECT_EQ(clipboard()->text(), row.clipboardText);
    }
    EXPECT_TRUE(clipboard()->mimeData()->hasText());
}

// Besides tab text, the copy carries HTML with one row per line and one cell per column.
TEST_F(ActionsTest, CopiedTablesCarryAnHtmlTable)
{
    auto store = makeActionStore();
    Shot shot;
    shot.ocr = "Name  Price\nTea   3.50";
    store->copyAsTable(shot);
    EXPECT_TRUE(clipboard()->mimeData()->html().contains("<tr><td>Tea</td><td>3.50</td></tr>"));
}

// The kind "Phone" appears lower-cased in the status, while the value is copied unchanged.
TEST_F(ActionsTest, CopyStringLowerCasesTheKind)
{
    auto store = makeActionStore();
    store->copyString("+1 555 0100", "Phone");
    EXPECT_EQ(store->status(), "Copied phone");
    EXPECT_EQ(clipboard()->text(), "+1 555 0100");
}

// The status wait is needed because the decode happens off the main thread.
TEST_F(ActionsTest, CopyImageReadsTheFile)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png", QSize(64, 40)));
    const Shot shot = add(*store, "a.png");
    store->copyImage(shot);
    // Decoded on a worker: the clipboard gets it a moment later.
    ASSERT_TRUE(settleUntil([&] { return store->status() == "Copied image"; }));
    EXPECT_EQ(clipboard()->image().size(), QSize(64, 40));

    // Copies are handled in the order asked for: once the second landed, the
    // missing file's copy was handled, and said nothing.
    store->setStatus("");
    QStringList statuses;
    // The store is the connection's context, so the lambda goes when the store does.
    QObject::connect(store.get(), &Store::statusChanged, store.get(), [&] { statuses << store->status(); });
    ASSERT_TRUE(writeScreenshot(folder + "/b.png", QSize(10, 12)));
    const Shot second = add(*store, "b.png", 2);
    // The missing file is queued between the two copies. Its failure must add no status, so only
    // one "Copied image" is seen.
    store->copyImage(add(*store, "missing.png", 1));
    store->copyImage(second);
    ASSERT_TRUE(settleUntil([&] { return clipboard()->image().size() == QSize(10, 12); }));
    EXPECT_EQ(statuses, QStringList{"Copied image"});
}

// The decode of a copy does not outlive the store: at quit it would race the
// teardown of what it uses. Copies not started yet are dropped.
TEST_F(ActionsTest, AnImageCopyUnderWayEndsBeforeTheStoreGoes)
{
    auto store = makeActionStore();
    ASSERT_TRUE(testing_support::writeFile(folder + "/held.png", held_image_format::magic));
    ASSERT_TRUE(testing_support::writeFile(folder + "/queued.png", held_image_format::magic));
    store->copyImage(add(*store, "held.png"));
    store->copyImage(add(*store, "queued.png", 2));
    // Waits up to 60 seconds for the first decode to start and block in the held format.
    ASSERT_TRUE(held_image_format::begun().tryAcquire(1, 60000)) << "the held image was not decoded";
    // Let go as the store goes, before its children; enough for the queued copy too.
    QObject::connect(store.get(), &QObject::destroyed, [] { held_image_format::go().release(2); });
    store.reset();
    // The held decode had finished by the time `reset` returned.
    EXPECT_TRUE(held_image_format::ended().tryAcquire()) << "the decode went on after the store";
    // No second decode began, so the queued copy was dropped.
    EXPECT_FALSE(held_image_format::begun().tryAcquire()) << "the queued copy was decoded";
    // Drains leftover `go` permits so no later test finds them.
    held_image_format::go().acquire(held_image_format::go().available());
}

TEST_F(ActionsTest, AnImageDecodedAfterTheLockIsNotCopied)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/secret.png", QSize(32, 20)));
    ASSERT_TRUE(writeScreenshot(folder + "/free.png", QSize(6, 6)));
    Shot shot = add(*store, "secret.png");
    const Shot free = add(*store, "free.png", 3);
    // OCR tagged "Password" makes the shot protected, as the next test asserts.
    store->database().setOCR(shot.id, "password hunter2", {"Password"});
    store->reload();
    shot = *store->database().shot(shot.id);
    // Asks for access with nothing to run after. The granted answer and `settle` unlock the shot.
    store->withAccess({shot}, {});
    env.authenticator->answer(Outcome::granted);
    settle();
    ASSERT_FALSE(store->isProtected(shot));

    QList<QSize> copied;
    // Records the image size each time the clipboard changes. An empty size marks a change that
    // put no image on it.
    QObject::connect(clipboard(), &QClipboard::dataChanged, store.get(), [&] { copied << clipboard()->image().size(); });
    store->copyImage(shot);
    // Locked away before the decode's answer is taken in.
    store->lockSensitive();
    // Copies are handled in order: once the next one landed, the first was dropped.
    store->copyImage(free);
    ASSERT_TRUE(settleUntil([&] { return copied.contains(QSize(6, 6)); }));
    EXPECT_FALSE(copied.contains(QSize(32, 20)));
}

// Every action on a protected shot asks the authenticator exactly once. A denial leaves a status
// and no effect: the clipboard still says "kept", and nothing is opened, revealed or shared.
TEST_F(ActionsTest, ProtectedShotsAskBeforeTheirContentLeaves)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/secret.png", QSize(8, 8)));
    Shot shot = add(*store, "secret.png");
    store->database().setOCR(shot.id, "Name  Password\nroot  hunter2", {"Password"});
    store->reload();
    shot = *store->database().shot(shot.id);
    ASSERT_TRUE(store->isProtected(shot));

    using Action = std::function<void()>;
    const std::pair<const char *, Action> actions[] = {
        {"copyText", [&] { store->copyText(shot); }},
        {"copyAsTable", [&] { store->copyAsTable(shot); }},
        {"copyImage", [&] { store->copyImage(shot); }},
        {"translateText", [&] { store->translateText(shot); }},
        {"open", [&] { store->open(shot); }},
        {"reveal", [&] { store->reveal(shot); }},
        {"share", [&] { store->share(shot); }},
        {"createCalendarEvent", [&] { store->createCalendarEvent(shot, noon); }},
    };
    for (const auto &[name, action] : actions) {
        SCOPED_TRACE(name);
        clipboard()->setText("kept");
        // The request count proves each action asked for itself, not one request shared across
        // them.
        const int before = env.authenticator->requests;
        action();
        ASSERT_EQ(env.authenticator->requests, before + 1);
        env.authenticator->answer(Outcome::denied);
        settle();
        EXPECT_EQ(store->status(), "Sensitive preview remains locked");
        EXPECT_EQ(clipboard()->text(), "kept");
    }
    EXPECT_TRUE(workspace->opened.isEmpty());
    EXPECT_TRUE(workspace->revealed.isEmpty());
    EXPECT_TRUE(picker->picked.isEmpty());
}

TEST_F(ActionsTest, OpenRevealAndShareHandTheFileOver)
{
    auto store = makeActionStore();
    // A space in the name checks that the path reaches the workspace as a proper local file URL.
    const Shot shot = add(*store, "a b.png", 1);
    store->open(shot);
    store->reveal(shot);
    store->share(shot);
    EXPECT_EQ(workspace->opened, QList<QUrl>{QUrl::fromLocalFile(shot.path)});
    EXPECT_EQ(workspace->revealed, QStringList{shot.path});
    EXPECT_EQ(picker->picked, QStringList{shot.path});
    EXPECT_TRUE(store->status().isEmpty());
}

TEST_F(ActionsTest, ShareSaysWhatBecameOfItAndWhenItCannotBeOffered)
{
    auto store = makeActionStore();
    const Shot shot = add(*store, "a.png", 1);
    store->share(shot);
    // `share` hands the picker a report callback, and whatever the picker reports becomes the
    // store's status.
    ASSERT_TRUE(picker->report);
    picker->report("Copied file");
    EXPECT_EQ(store->status(), "Copied file");

    // No window to offer the choices in: said, not silently dropped.
    StoreDependencies deps = actionDependencies();
    // A store built without a share picker must say so when asked to share.
    deps.sharePicker = nullptr;
    Store headless(deps);
    headless.share(shot);
    EXPECT_EQ(headless.status(), "Sharing is not available here");
}

// With nothing selected, Quick Look shows the whole gallery from the start. With a selection it
// shows only the selected shots. `start` points at the selection's first id.
TEST_F(ActionsTest, QuickLookShowsTheSelectionOrTheGallery)
{
    auto store = makeActionStore();
    store->setFilter(Filter::all());
    const Shot a = add(*store, "a.png", 1);
    const Shot b = add(*store, "b.png", 1);
    const Shot c = add(*store, "c.png", 1);
    QList<QUrl> all;
    for (const Shot &shot : store->ordered())
        all.append(QUrl::fromLocalFile(shot.path));
    ASSERT_EQ(all.size(), 3);

    store->quickLook();
    EXPECT_EQ(shown->urls, all);
    EXPECT_EQ(shown->start, 0);

    store->setSelection({b.id});
    store->quickLook();
    EXPECT_EQ(shown->urls, QList<QUrl>{QUrl::fromLocalFile(b.path)});
    EXPECT_EQ(shown->start, 0);

    store->setSelection({a.id, c.id});
    store->quickLook();
    ASSERT_EQ(shown->urls.size(), 2);
    // `QSet` iteration order is unspecified, so the expected first shot is read from the set
    // instead of assumed to be `a`.
    const qint64 first = *store->selection().constBegin();
    const QString firstPath = first == a.id ? a.path : c.path;
    EXPECT_EQ(shown->urls[shown->start], QUrl::fromLocalFile(firstPath));
}

TEST_F(ActionsTest, QuickLookOfAnEmptyGalleryShowsNothing)
{
    auto store = makeActionStore();
    store->quickLook();
    // An empty gallery gives -1, meaning nothing was shown.
    EXPECT_EQ(shown->start, -1);
}

// Showing similar shots drops the query and its snippets, switches to the similar filter for this
// shot, and selects it.
TEST_F(ActionsTest, ShowSimilarClearsTheSearch)
{
    auto store = makeActionStore();
    const Shot shot = add(*store, "a.png", 1);
    store->setQuery("nothing matches this");
    store->runSearch();
    store->showSimilar(shot);
    EXPECT_EQ(store->query(), "");
    EXPECT_TRUE(store->snippets().isEmpty());
    EXPECT_EQ(store->filter(), Filter::similar(shot.id));
    EXPECT_EQ(store->selection(), QSet<qint64>{shot.id});
}

// Asking to edit a shot hidden by the filter hides the shelf once, switches to all shots, selects
// the shot, and records its id. A new nonce marks the request as fresh.
TEST_F(ActionsTest, RequestEditShowsTheShotEvenWhenFilteredOut)
{
    auto store = makeActionStore();
    const Shot shot = add(*store, "a.png", 1, {}, true);
    store->setFilter(Filter::favorites());
    // Read before the request, so the check below proves a new nonce was made.
    const QUuid nonce = store->editRequestNonce();
    store->requestEdit(shot);
    EXPECT_EQ(shelf->hidden, 1);
    EXPECT_EQ(store->filter(), Filter::all());
    EXPECT_EQ(store->selection(), QSet<qint64>{shot.id});
    EXPECT_EQ(store->editRequestShotID, shot.id);
    EXPECT_NE(store->editRequestNonce(), nonce);
}
