#include "core/working_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_home.h"

namespace {

using testing_support::writeFile;

bool setWritten(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

TEST(WorkingFiles, StartUpSweepRemovesOnlyOurOwnAbandonedFiles)
{
    testing_support::TempHome home;
    const QString library = home.library();
    const QString watched = home.path("Watched");
    const QString vault = home.path("Vault");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime cutoff = now.addSecs(-working_files::abandonedAfterSeconds);
    const QDateTime old = cutoff.addSecs(-60);
    const QDateTime recent = cutoff.addSecs(60);

    struct Row {
        const char *why;
        QString path;
        QDateTime written;
        bool removed;
    };
    const Row rows[] = {
        {"export left by a kill, empty", library + "/Recordings/.lumbrix-export-a1B2c3.mov", old, true},
        {"shrunk copy in a month folder", library + "/2025/03/.lumbrix-shrink-x9Y8z7.tmp", old, true},
        {"edit in the library root", library + "/.lumbrix-edit-000abc", old, true},
        {"copy into the library", library + "/2025/.lumbrix-copy-k3j4.part", old, true},
        {"sync file in the vault", vault + "/.lumbrix-sync-q1w2.part", old, true},
        {"export in a watched folder", watched + "/.lumbrix-export-Zz9.gif", old, true},
        {"a run may still be writing it", library + "/.lumbrix-export-run.mov", recent, false},
        {"another program's hidden file", library + "/.lumbrixrc", old, false},
        {"a prefix alone", library + "/.lumbrix-export-", old, false},
        {"an unknown kind of ours", library + "/.lumbrix-cache-1", old, false},
        {"a shot named like ours, not hidden", library + "/lumbrix-export-1.png", old, false},
        {"inside a hidden folder", library + "/.hidden/.lumbrix-edit-111111", old, false},
        {"below a watched folder", watched + "/sub/.lumbrix-edit-222222", old, false},
        {"below the vault", vault + "/sub/.lumbrix-sync-3.part", old, false},
        {"in a folder we do not write", home.path("Elsewhere/.lumbrix-export-4.mov"), old, false},
    };
    for (const Row &row : rows) {
        ASSERT_TRUE(writeFile(row.path, QByteArray(row.removed ? 0 : 3, 'x'))) << row.why;
        ASSERT_TRUE(setWritten(row.path, row.written)) << row.why;
    }
    // A folder and a link named like ours are not files of ours.
    ASSERT_TRUE(QDir().mkpath(library + "/.lumbrix-shrink-folder"));
    ASSERT_TRUE(QFile::link(home.path("Elsewhere/.lumbrix-export-4.mov"), library + "/.lumbrix-edit-link"));

    const QStringList removed = working_files::sweep({{watched, vault}, {library}}, cutoff);

    for (const Row &row : rows)
        EXPECT_EQ(QFileInfo::exists(row.path), !row.removed) << row.why;
    EXPECT_EQ(removed.size(), std::count_if(std::begin(rows), std::end(rows), [](const Row &r) { return r.removed; }));
    EXPECT_TRUE(QFileInfo(library + "/.lumbrix-shrink-folder").isDir());
    EXPECT_TRUE(QFileInfo(library + "/.lumbrix-edit-link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(home.path("Elsewhere/.lumbrix-export-4.mov"))) << "not through the link either";
}

TEST(WorkingFiles, MissingFoldersAreNoError)
{
    testing_support::TempHome home;
    EXPECT_TRUE(working_files::sweep({{home.path("gone"), {}}, {home.path("also gone")}},
                                     QDateTime::currentDateTimeUtc())
                    .isEmpty());
}
