// Trash and forget.
#include <QFile>

#include "store_actions_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;
using testing_support::writeFile;

TEST_F(ActionsTest, TrashMovesFilesToTheTrashThenDropsTheRows)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    ASSERT_TRUE(writeScreenshot(folder + "/b.png"));
    const Shot a = add(*store, "a.png");
    const Shot b = add(*store, "b.png");
    // Only a is selected, so the empty selection checked at the end shows that trashed rows also
    // leave the selection.
    store->setSelection({a.id});

    // The Trash answers later, which is why the row count is read straight after the call, before
    // any waiting.
    store->trash({a, b});
    EXPECT_EQ(store->shots().size(), 2) << "rows stay until the Trash answers";
    // Two waits in this order: first for the Trash's answer, seen as a non-empty status, then for
    // the catalogue writes that drop the rows, since the rows go only after the answer.
    ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
    ASSERT_TRUE(testing_support::settleWrites(*store));

    EXPECT_EQ(store->status(), "Moved 2 to Trash");
    EXPECT_TRUE(store->shots().isEmpty());
    EXPECT_TRUE(store->selection().isEmpty());
    // Each file lands under the Trash folder of the test home's data directory with its own name.
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/Trash/files/a.png"));
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/Trash/files/b.png"));
    EXPECT_FALSE(store->database().ignoredPaths().contains(a.path)) << "a trashed path is not remembered";
}

TEST_F(ActionsTest, AFailedTrashChangesNoRow)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/here.png"));
    const Shot here = add(*store, "here.png");
    // gone.png gets a row but no file on disk, so the Trash cannot move it.
    const Shot gone = add(*store, "gone.png", 10);

    // gone is passed first and here second; the status must name gone, and here's row stays even
    // though its file exists.
    store->trash({gone, here});
    ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
    EXPECT_TRUE(store->status().startsWith("Trash failed: ")) << store->status().toStdString();
    EXPECT_TRUE(store->status().contains("gone.png"));
    EXPECT_EQ(store->shots().size(), 2);
}

TEST_F(ActionsTest, AFailedTrashTellsEveryFileThatStayedAndTheAsker)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/here.png"));
    const Shot here = add(*store, "here.png");
    const Shot gone = add(*store, "gone.png", 10);
    const Shot goneToo = add(*store, "gone too.png", 20);

    std::optional<desktop::TrashOutcome> told;
    // The callback receives the outcome: the paths that were moved and one failure for each file
    // that stayed.
    store->trash({gone, here, goneToo}, [&](const desktop::TrashOutcome &outcome) { told = outcome; });
    ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
    // The status counts the failures against all files asked for (2 of 3) and joins one entry per
    // failure with a semicolon, in the order the shots were passed.
    EXPECT_EQ(store->status(),
              "Trash failed for 2 of 3 files: “gone.png” could not be moved to the Trash (No such file or directory); "
              "“gone too.png” could not be moved to the Trash (No such file or directory)");
    ASSERT_TRUE(told);
    EXPECT_EQ(told->failures.size(), 2);
    // here's file was moved, yet, as the test above shows, a failure elsewhere still leaves every
    // row in place.
    EXPECT_EQ(told->trashed, QStringList{here.path});
}

TEST_F(ActionsTest, ForgetKeepsTheFileAndIgnoresItsPath)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    const Shot a = add(*store, "a.png");
    // b has a row but no file; selecting it together with a shows that forget clears the whole
    // selection, not just the forgotten shot.
    const Shot b = add(*store, "b.png", 1);
    store->setSelection({a.id, b.id});

    store->forget({a});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(store->status(), "Removed 1 from the catalogue");
    EXPECT_EQ(idsOf(store->shots()), QList<qint64>{b.id});
    EXPECT_TRUE(store->selection().isEmpty()) << "the whole selection is cleared";
    EXPECT_TRUE(QFile::exists(a.path));
    // Unlike trash, forget remembers the path as ignored and leaves the file where it is.
    EXPECT_TRUE(store->database().ignoredPaths().contains(a.path));
}
