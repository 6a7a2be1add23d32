// Two stores over one catalogue and one defaults suite, as the main
// application and the companion.
#include "core/automation_rule.h"
#include "store_keeping_fixture.h"

#include <QDirIterator>
#include <QProcess>

#include "support/store_settle.h"

using namespace store_testing;

TEST_F(StoreTest, EachProcessSeesTheOthersCommitsAfterReload)
{
    // A second suite and environment on the same suite path give the companion its own view of the
    // shared defaults.
    DefaultsSuite companionSuite(suitePath);
    Environment companionEnv;
    auto window = makeStore();
    StoreDependencies deps = dependencies(&companionSuite, &companionEnv);
    // Marks this store as the companion; the catalogue it opens is the window's.
    deps.isMenuBarHelper = true;
    Store companion(std::move(deps));

    // Taken before the companion writes, so a changed value shows that the window's connection saw
    // another connection's commit.
    const qint32 before = window->database().dataVersion();
    insert(companion.database(), "/f", {.name = "a.png"});
    // Only the companion reloads here, so the window's list stays empty until its own reload.
    companion.reload();
    EXPECT_EQ(companion.shots().size(), 1);
    EXPECT_TRUE(window->shots().isEmpty());
    // The window's connection sees that someone else wrote.
    EXPECT_NE(window->database().dataVersion(), before);
    window->reload();
    EXPECT_EQ(window->shots().size(), 1);

    // Unlocks belong to one process.
    window->database().setOCR(window->shots().first().id, "pw", {"password"});
    window->reload();
    companion.reload();
    // Asking for access with an empty action starts the owner check. The grant, delivered by
    // settle, unlocks the shot only in the window; the companion still counts it as protected.
    window->withAccess({window->shots().first()}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    EXPECT_FALSE(window->isProtected(window->shots().first()));
    EXPECT_TRUE(companion.isProtected(companion.shots().first()));
}

// The window edits from its last reload while the companion has written since:
// nothing the companion wrote may be lost.
class TwoProcessTest : public KeepingTest {
protected:
    // Opened on the fixture's suite path, so both stores read and write one defaults file.
    DefaultsSuite companionSuite{suitePath};
    Environment companionEnv;

    // The companion gets the keeping dependencies with its own suite and environment, so its
    // clock, companionEnv.now, can be moved on its own.
    std::unique_ptr<Store> makeCompanion()
    {
        return std::make_unique<Store>(keepingDependencies(&companionSuite, &companionEnv));
    }

    // Reads the row from the catalogue rather than the store's loaded list. A missing row yields a
    // default-constructed Shot, so comparing its id with the one asked tells whether the row still
    // exists.
    static Shot rowOf(Store &store, qint64 id) { return store.database().shot(id).value_or(Shot()); }

    // Lists every file in the folder and all its subfolders, hidden ones included, so a stray
    // moved or filed copy cannot go unnoticed.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
};

TEST_F(TwoProcessTest, TagEditsKeepTheTagsTheOtherProcessAdded)
{
    struct Case {
        const char *edit;
        std::function<void(Store &, const Shot &)> run;
        QStringList expected;
    };
    // Each case edits from a copy loaded before the companion added "theirs". Adding trims " mine
    // ", and assigning a project adds a "project:" tag.
    const Case cases[] = {
        {"add", [](Store &s, const Shot &shot) { s.addTag(" mine ", {shot}); }, {"old", "theirs", "mine"}},
        {"remove", [](Store &s, const Shot &shot) { s.removeTag("old", shot); }, {"theirs"}},
        {"project", [](Store &s, const Shot &shot) { s.assignProject("Q3", {shot}); },
         {"old", "theirs", "project:Q3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        auto window = makeWindowStore();
        auto companion = makeCompanion();
        // Each case gets its own file name, so the rows of earlier cases do not collide with this
        // one.
        const qint64 id = insert(window->database(), sources, {.name = QString("%1.png").arg(c.edit), .tags = {"old"}});
        window->reload();
        companion->reload();
        // stale is taken before the companion's edit, so its tags are only {"old"}.
        const Shot stale = shotWithID(*window, id);
        companion->addTag("theirs", {shotWithID(*companion, id)});

        c.run(*window, stale);
        // Both the catalogue row and the window's list must show the merged tags, with "theirs"
        // kept ahead of the window's own addition.
        EXPECT_EQ(rowOf(*window, id).tags, c.expected);
        EXPECT_EQ(shotWithID(*window, id).tags, c.expected);
    }
}

TEST_F(TwoProcessTest, ProjectListsAreReadAgainBeforeEachChange)
{
    auto window = makeWindowStore();
    auto companion = makeCompanion();
    const qint64 id = insert(window->database(), sources, {.name = "invoice.png", .ocr = "invoice 12"});
    window->reload();
    companion->reload();
    auto storedProjects = [&] {
        DefaultsSuite fresh(suitePath);
        return defaults_value::asTextList(fresh.value("projects")).value_or(QStringList{"<none>"});
    };

    // Neither store has polled since the other wrote.
    companion->assignProject("Beta", {shotWithID(*companion, id)});
    window->assignProject("Alpha", {shotWithID(*window, id)});
    EXPECT_EQ(storedProjects(), QStringList({"Alpha", "Beta"}));

    AutomationRule rule;
    rule.containsText = "invoice";
    rule.project = "Zeta";
    // The rule assigns Zeta to shots whose text contains "invoice", which the OCR "invoice 12"
    // matches.
    window->settings().setAutomationRules({rule});
    companion->assignProject("Gamma", {shotWithID(*companion, id)});
    window->applyAutomationRules();
    EXPECT_EQ(storedProjects(), QStringList({"Alpha", "Beta", "Gamma", "Zeta"}));
    // Tags keep the order in which they were added across both processes, unlike the sorted
    // project list.
    EXPECT_EQ(rowOf(*window, id).tags, QStringList({"project:Beta", "project:Alpha", "project:Gamma", "project:Zeta"}));
}

TEST_F(TwoProcessTest, RulesAddToTheTagsTheRowHasNow)
{
    auto window = makeWindowStore();
    auto companion = makeCompanion();
    const qint64 id = insert(window->database(), sources, {.name = "receipt.png", .ocr = "receipt", .tags = {"old"}});
    window->reload();
    companion->reload();
    AutomationRule rule;
    rule.containsText = "receipt";
    rule.tag = "paid";
    window->settings().setAutomationRules({rule});
    companion->addTag("theirs", {shotWithID(*companion, id)});

    // The rule adds "paid" to the tags the row has now, so "theirs", which the window never
    // loaded, survives.
    window->applyAutomationRules();
    EXPECT_EQ(rowOf(*window, id).tags, QStringList({"old", "theirs", "paid"}));
    EXPECT_EQ(window->status(), "Applied automatic rules");
}

TEST_F(TwoProcessTest, AMoveWhoseRowCannotFollowIsUndone)
{
    struct Case {
        const char *what;
        std::function<void(Store &, const Shot &)> move;
        QString status;
    };
    const Case cases[] = {
        {"rename", [](Store &s, const Shot &shot) { s.rename(shot, "Receipt"); },
         "Rename failed: The catalogue could not be updated."},
        {"file", [](Store &s, const Shot &shot) { s.file({shot}); },
         "Could not file Screenshot file.png: The catalogue could not be updated."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto window = makeWindowStore();
        auto companion = makeCompanion();
        // The case name is part of the file name, so each case starts with its own source file.
        const QString path = writePng(sources + QString("/Screenshot %1.png").arg(c.what));
        const qint64 id = insert(window->database(), sources, {.name = QFileInfo(path).fileName()});
        window->reload();
        companion->reload();
        const Shot stale = shotWithID(*window, id);
        // The companion forgets the row while the window still shows it.
        companion->forget({shotWithID(*companion, id)});
        // Waits until the forget is written, so the row is gone before the window tries its move.
        ASSERT_TRUE(testing_support::settleWrites(*companion));

        // The move works from the stale shot; when the row cannot be updated, the file has to be
        // brought back.
        c.move(*window, stale);
        ASSERT_TRUE(testing_support::settleWrites(*window));
        EXPECT_TRUE(QFileInfo::exists(path)) << "the file is back where its row pointed";
        // Only the original name remains in sources, and the library holds no file: neither a
        // renamed nor a filed copy survives.
        EXPECT_EQ(QDir(sources).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        EXPECT_EQ(filesBelow(library), QStringList());
        EXPECT_EQ(window->status(), c.status);
        // Removed so the next case's sources folder holds just its own file, as the entry-list
        // check requires.
        QFile::remove(path);
    }
}

TEST_F(TwoProcessTest, RecognitionOfAShotMovedWhileItIsReadIsWrittenAtItsNewPlace)
{
    StoreDependencies deps = keepingDependencies();
    const QString target = library + "/2025/moved token.png";
    // exchange returns the previous value, so only the first call goes on to move the file.
    std::atomic<bool> movedOnce = false;
    // Acts as the other process: it moves the file and records the new path through a catalogue
    // connection of its own.
    auto moveDuringRead = [&](const QString &path) {
        if (movedOnce.exchange(true))
            return false;
        // The other process files the shot while this one reads its file.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::rename(path, target);
        auto other = Database::open(cataloguePath);
        // The id is looked up by the old path, before setPath changes it.
        const qint64 id = other->indexedPathIDs().value(path);
        return other->setPath(id, target, true);
    };
    const Analysers fake = deps.analysers;
    // Wraps the fake recogniser. The first read of the unmoved token file triggers the move and
    // returns empty text; every other path goes to the fake, the moved one included.
    deps.analysers.recognizeText = [&, fake](const QString &path) -> std::optional<QString> {
        // The "moved" check keeps the wrapper from firing on the target, whose name also ends in
        // token.png.
        if (path.endsWith("token.png") && !path.contains("moved") && moveDuringRead(path))
            return QString(); // the file went away under the reader
        return fake.recognizeText(path);
    };
    Store window(std::move(deps));
    Database &db = window.database();
    const QString path = writePng(sources + "/Screenshot token.png");
    const qint64 id = insert(db, sources, {.name = "Screenshot token.png"});
    // Barcode results are keyed by file name, so they come only from reading the file at its new
    // name.
    engines.codes.insert("moved token.png", {"https://example.com/t"});

    window.startOCR();
    // Waits until the catalogue lists nothing pending and the store counts nothing left.
    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingOCR(1).isEmpty() && window.ocrRemaining() == 0; }));
    const Shot after = *db.shot(id);
    EXPECT_EQ(after.path, target);
    // The text, sensitive kind and barcode all come from reading the file at its new place, and
    // they are written to the row there.
    EXPECT_EQ(after.ocr, "text of moved token.png");
    EXPECT_EQ(after.sensitive, QStringList{"Token"});
    EXPECT_EQ(after.barcodes, QStringList{"https://example.com/t"});
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(TwoProcessTest, AScanKeepsARowWhoseFileWasMovedUntilTheMoverRecordsIt)
{
    auto window = makeWindowStore();
    auto companion = makeCompanion();
    const QString path = writePng(sources + "/Screenshot moving.png");
    const qint64 id = insert(window->database(), sources, {.name = "Screenshot moving.png", .ocr = "total 12", .tags = {"keep"}});
    window->database().setNote(id, "paid");

    // The window renames the file; its row update waits for the write lock
    // while the companion scans.
    const QString renamed = sources + "/Receipt.png";
    // The file is renamed before its row is updated, so the scan in between finds the row's file
    // missing.
    ASSERT_TRUE(QFile::rename(path, renamed));
    companion->scan();
    // A first miss does not drop the row; it only starts the wait for a vanished file.
    ASSERT_TRUE(rowOf(*companion, id).id == id) << "the row outlived the scan";
    ASSERT_TRUE(window->database().setPath(id, renamed, false));

    // The companion's clock passes the wait. By now the row points at the renamed file, which
    // exists, so the scan keeps the row with its tags, note and OCR.
    companionEnv.now += VanishedFiles::confirmAfterSeconds + 1;
    companion->scan();
    ASSERT_EQ(companion->shots().size(), 1);
    const Shot after = companion->shots().first();
    EXPECT_EQ(after.id, id);
    EXPECT_EQ(after.path, renamed);
    EXPECT_EQ(after.tags, QStringList{"keep"});
    EXPECT_EQ(after.note, "paid");
    EXPECT_EQ(after.ocr, "total 12");
}

TEST_F(TwoProcessTest, ARowIsForgottenOnlyWhenItsFileIsMissingAtOnePathInTwoScansApart)
{
    // The companion is used so that its own clock, companionEnv.now, can be moved between scans.
    auto store = makeCompanion();
    const qint64 id = insert(store->database(), sources, {.name = "Screenshot gone.png", .tags = {"t"}});
    const TimeStamp wait = VanishedFiles::confirmAfterSeconds;
    struct Step {
        const char *what;
        TimeStamp advance;
        std::function<void()> before;
        bool kept;
    };
    // With wait W, scans fall at 0, W-1, W (at the new path, which restarts the wait), 2W-1 and
    // 2W. Only the last comes a full W after the first miss at one path, so only it drops the row.
    const Step steps[] = {
        {"first sighting", 0, nullptr, true},
        {"too soon", wait - 1, nullptr, true},
        {"moved to another missing path: the wait starts again",
         1, [&] { store->database().setPath(id, sources + "/Screenshot elsewhere.png", false); }, true},
        {"still too soon at the new path", wait - 1, nullptr, true},
        {"missing at one path for the whole wait", 1, nullptr, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before)
            step.before();
        companionEnv.now += step.advance;
        store->scan();
        // has_value tells whether the row is still in the catalogue after this step's scan.
        EXPECT_EQ(store->database().shot(id).has_value(), step.kept);
    }
}

namespace {

// The child half of the test below: this same test program started with a
// filter that selects the child and the shared files in the environment.
constexpr char kChildSuiteVar[] = "LUMBRIX_TEST_LISTS_SUITE";
constexpr char kChildCatalogueVar[] = "LUMBRIX_TEST_LISTS_CATALOGUE";
constexpr char kChildPrefixVar[] = "LUMBRIX_TEST_LISTS_PREFIX";
// Each child adds this many projects and this many saved searches; the parent expects twice the
// count of each.
constexpr int kEntriesPerChild = 60;

// Starts this test program again, filtered to ListsChild, and passes the paths and the prefix
// through the environment. The child's error output goes to ours so its failures show. The caller
// deletes the returned process.
QProcess *startListsChild(const QString &suite, const QString &catalogue, const QString &prefix)
{
    auto *process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildSuiteVar, suite);
    env.insert(kChildCatalogueVar, catalogue);
    env.insert(kChildPrefixVar, prefix);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoreTest.ListsChild")});
    return process;
}

} // namespace

TEST_F(StoreTest, ListsChild)
{
    const QString suiteFile = qEnvironmentVariable(kChildSuiteVar);
    // Without the variable the test skips, so an ordinary run of the suite does nothing here.
    if (suiteFile.isEmpty())
        GTEST_SKIP() << "only runs as the child of a two-process test";
    const QString prefix = qEnvironmentVariable(kChildPrefixVar);
    DefaultsSuite shared(suiteFile);
    StoreDependencies deps = dependencies(&shared);
    // The child opens the parent's catalogue instead of a fresh one.
    deps.cataloguePath = qEnvironmentVariable(kChildCatalogueVar);
    Store store(std::move(deps));
    for (int i = 0; i < kEntriesPerChild; ++i) {
        // No shots are given, so the only effect the parent checks is the project list.
        store.assignProject(QStringLiteral("%1 project %2").arg(prefix).arg(i), {});
        store.setQuery(QStringLiteral("%1 search %2").arg(prefix).arg(i));
        // Saves the query just set as a saved search, one per loop turn.
        store.saveCurrentSearch();
    }
}

TEST_F(StoreTest, TwoProcessesAddingProjectsAndSavedSearchesAtOnceLoseNone)
{
    // makeStore is called only to create the catalogue; its return value is not used.
    makeStore(); // the catalogue exists before either child opens it
    QProcess *a = startListsChild(suitePath, cataloguePath, "a");
    QProcess *b = startListsChild(suitePath, cataloguePath, "b");
    for (QProcess *child : {a, b}) {
        // Waits up to 60 seconds for each child and requires a normal exit with code 0, which a
        // failing child test does not give.
        EXPECT_TRUE(child->waitForFinished(60000) && child->exitStatus() == QProcess::NormalExit
                    && child->exitCode() == 0);
        delete child;
    }
    DefaultsSuite fresh(suitePath);
    const QStringList projects = defaults_value::asTextList(fresh.value("projects")).value_or(QStringList());
    const QStringList searches = defaults_value::asTextList(fresh.value("savedSearches")).value_or(QStringList());
    // 2 × 60 = 120 entries of each kind, so a single entry lost to the two children writing at
    // once lowers the count.
    EXPECT_EQ(projects.size(), 2 * kEntriesPerChild);
    EXPECT_EQ(searches.size(), 2 * kEntriesPerChild);
    for (const char *prefix : {"a", "b"}) {
        for (int i = 0; i < kEntriesPerChild; ++i) {
            EXPECT_TRUE(projects.contains(QStringLiteral("%1 project %2").arg(prefix).arg(i)));
            EXPECT_TRUE(searches.contains(QStringLiteral("%1 search %2").arg(prefix).arg(i)));
        }
    }
}
