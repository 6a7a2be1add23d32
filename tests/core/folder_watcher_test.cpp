#include "core/folder_watcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/event_wait.h"
#include "support/temp_home.h"

namespace {

using testing_support::spin;
using testing_support::waitFor;

// Long enough for a batch gathered after a first delivery to arrive too.
constexpr int kSettleMs = 1200;
constexpr int kWaitMs = 5000;

void writeFromChild(const QString &path)
{
    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf shot > \"$1\""),
                                       QStringLiteral("sh"), path});
    ASSERT_TRUE(child.waitForFinished(kWaitMs));
    ASSERT_EQ(child.exitCode(), 0);
}

class FolderWatcherTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    int calls = 0;
    FolderWatcher watcher{[this] { ++calls; }};

    QString path(const QString &relative) const { return dir.filePath(relative); }

    // Waits for the first callback, then long enough for any further batch.
    int callsAfter(int settleMs = kSettleMs)
    {
        waitFor([this] { return calls > 0; });
        spin(settleMs);
        return calls;
    }
};

} // namespace

TEST_F(FolderWatcherTest, AnotherProcessWritingAFileGivesOneCallback)
{
    watcher.watch({dir.path()});
    writeFromChild(path("Screenshot 2024-05-01 at 10.00.00.png"));
    EXPECT_EQ(callsAfter(), 1);
}

// A file written again under its name, in place: the rest of it after a
// pause while the writer holds it open, or another content over it. Its
// name is old news; its owner must still hear of the write to read it again.
TEST_F(FolderWatcherTest, AWriteToAFileThatIsThereAlreadyGivesACallback)
{
    ASSERT_TRUE(testing_support::writeFile(path("shot.png"), "first"));
    watcher.watch({dir.path()});

    QFile file(path("shot.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("the rest");
    file.flush();
    spin(kSettleMs);
    const int whileOpen = calls;
    file.close();
    EXPECT_GT(callsAfter(), whileOpen) << "the write ended and nobody was told";

    const int before = calls;
    writeFromChild(path("shot.png"));
    spin(kSettleMs);
    EXPECT_GT(calls, before);
}

TEST_F(FolderWatcherTest, FiftyFilesGiveAtMostTwoCallbacks)
{
    watcher.watch({dir.path()});
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(testing_support::writeFile(path(QStringLiteral("shot-%1.png").arg(i)), "x"));
    const int n = callsAfter();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 2);
}

TEST_F(FolderWatcherTest, OurOwnMoveGivesNoCallbackButOthersStillDo)
{
    QTemporaryDir outside;
    const QString source = outside.filePath("capture.png");
    ASSERT_TRUE(testing_support::writeFile(source, "x"));
    QDir().mkpath(path("2024/2024-05"));
    const QString target = path("2024/2024-05/capture.png");
    watcher.watch({dir.path()});

    FolderWatcher::noteOwnChange(source);
    FolderWatcher::noteOwnChange(target);
    ASSERT_TRUE(QFile::rename(source, target));
    spin(kSettleMs);
    EXPECT_EQ(calls, 0);

    // A batch that mixes our change with someone else's is reported.
    FolderWatcher::noteOwnChange(path("ours.png"));
    ASSERT_TRUE(testing_support::writeFile(path("ours.png"), "x"));
    writeFromChild(path("theirs.png"));
    EXPECT_EQ(callsAfter(), 1);
}

TEST_F(FolderWatcherTest, AHiddenTemporaryFileTakingAnAnnouncedNameGivesNoCallback)
{
    watcher.watch({dir.path()});
    // As the capture tool writes: a hidden temporary file in the target's
    // folder, renamed to the name the store announced before starting it.
    const QString target = path("Screenshot from 2026-12-15 12-00-00.png");
    FolderWatcher::noteOwnChange(target);
    writeFromChild(path(".Screenshot from 2026-12-15 12-00-00.part-Ab12Cd"));
    ASSERT_TRUE(QFile::rename(path(".Screenshot from 2026-12-15 12-00-00.part-Ab12Cd"), target));
    spin(kSettleMs);
    EXPECT_EQ(calls, 0);

    // A hidden file given a name nobody announced is a new file.
    writeFromChild(path(".other.part-Xy"));
    ASSERT_TRUE(QFile::rename(path(".other.part-Xy"), path("other.png")));
    EXPECT_EQ(callsAfter(), 1);
}

TEST_F(FolderWatcherTest, FoldersAppearingLaterAreTakenUp)
{
    const QString later = path("Pictures/Screenshots");
    watcher.watch({later});
    spin(200);

    // The watched folder itself appears (with its parent) after watch().
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_EQ(callsAfter(), 1);

    // A subfolder made later is watched as well, also one made with a parent in one go.
    calls = 0;
    ASSERT_TRUE(QDir().mkpath(later + "/2024/2024-05"));
    EXPECT_GE(callsAfter(), 1);
    calls = 0;
    writeFromChild(later + "/2024/2024-05/deep.png");
    EXPECT_EQ(callsAfter(), 1);

    // Removed and made again: still watched.
    calls = 0;
    ASSERT_TRUE(QDir(later).removeRecursively());
    EXPECT_GE(callsAfter(), 1);
    calls = 0;
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_GE(callsAfter(), 1);
    calls = 0;
    writeFromChild(later + "/again.png");
    EXPECT_EQ(callsAfter(), 1);
}

TEST_F(FolderWatcherTest, ChangesNextToAMissingFolderAreNotReported)
{
    watcher.watch({path("missing")});
    writeFromChild(path("sibling.png"));
    spin(kSettleMs);
    EXPECT_EQ(calls, 0);
}

TEST_F(FolderWatcherTest, RetargetingReplacesTheWatchedFolders)
{
    QDir().mkpath(path("a"));
    QDir().mkpath(path("b"));
    watcher.watch({path("a")});
    watcher.watch({path("a")});
    writeFromChild(path("a/one.png"));
    EXPECT_EQ(callsAfter(), 1);

    calls = 0;
    watcher.watch({path("b")});
    writeFromChild(path("a/two.png"));
    spin(kSettleMs);
    EXPECT_EQ(calls, 0);
    writeFromChild(path("b/three.png"));
    EXPECT_EQ(callsAfter(), 1);

    calls = 0;
    watcher.watch({});
    writeFromChild(path("b/four.png"));
    spin(kSettleMs);
    EXPECT_EQ(calls, 0);
}

TEST_F(FolderWatcherTest, AFolderMovedOutOfTheTreeIsNoLongerWatched)
{
    QTemporaryDir outside;
    QDir().mkpath(path("sub"));
    watcher.watch({dir.path()});
    ASSERT_TRUE(QDir().rename(path("sub"), outside.filePath("sub")));
    EXPECT_EQ(callsAfter(), 1);

    calls = 0;
    writeFromChild(outside.filePath("sub/elsewhere.png"));
    spin(kSettleMs);
    EXPECT_EQ(calls, 0);
}
