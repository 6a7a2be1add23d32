/*
 * Tests the start-up sweep that deletes abandoned hidden working files. Each row of the table is
 * written and given a modification time thirty days back, then the folders are swept twice. The
 * first sweep's cut-off lies before the files were written and must remove nothing. The second's
 * lies a minute after, and must remove exactly the rows marked ours. The first list in Folders is
 * only swept at its top level, as the "below" rows show; the library list is also swept in its
 * subfolders, except hidden ones.
 */
#include "core/working_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_home.h"

namespace {

using testing_support::writeFile;

// Opens in ReadWrite rather than WriteOnly so the existing content is kept; setFileTime needs an
// open file, and a failed open returns false without trying it.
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
    // Writers give their hidden files old modification times while still at
    // work on them: a copy takes its source's, an import the vault's date.
    const QDateTime backDated = now.addDays(-30);

    struct Row {
        const char *why;
        QString path;
        bool ours;
    };
    const Row rows[] = {
        {"export left by a kill, empty", library + "/Recordings/.lumbrix-export-a1B2c3.mov", true},
        {"shrunk copy in a month folder", library + "/2025/03/.lumbrix-shrink-x9Y8z7.tmp", true},
        {"edit in the library root", library + "/.lumbrix-edit-000abc", true},
        {"copy into the library", library + "/2025/.lumbrix-copy-k3j4.part", true},
        {"sync file in the vault", vault + "/.lumbrix-sync-q1w2.part", true},
        {"sync import in the library", library + "/2024/.lumbrix-sync-e5r6.part", true},
        {"export in a watched folder", watched + "/.lumbrix-export-Zz9.gif", true},
        {"another program's hidden file", library + "/.lumbrixrc", false},
        {"a prefix alone", library + "/.lumbrix-export-", false},
        {"an unknown kind of ours", library + "/.lumbrix-cache-1", false},
        {"a shot named like ours, not hidden", library + "/lumbrix-export-1.png", false},
        {"inside a hidden folder", library + "/.hidden/.lumbrix-edit-111111", false},
        {"below a watched folder", watched + "/sub/.lumbrix-edit-222222", false},
        {"below the vault", vault + "/sub/.lumbrix-sync-3.part", false},
        {"in a folder we do not write", home.path("Elsewhere/.lumbrix-export-4.mov"), false},
    };
    for (const Row &row : rows) {
        // Rows of ours are written empty and the others get three bytes. Each failure message
        // names the row by its why text.
        ASSERT_TRUE(writeFile(row.path, QByteArray(row.ours ? 0 : 3, 'x'))) << row.why;
        ASSERT_TRUE(setWritten(row.path, backDated)) << row.why;
    }
    // A folder and a link named like ours are not files of ours.
    ASSERT_TRUE(QDir().mkpath(library + "/.lumbrix-shrink-folder"));
    // The link points at the "Elsewhere" row's file, so a sweep that followed links would delete a
    // file outside every swept folder.
    ASSERT_TRUE(QFile::link(home.path("Elsewhere/.lumbrix-export-4.mov"), library + "/.lumbrix-edit-link"));
    const working_files::Folders folders{{watched, vault}, {library}};

    // Started now, another process's sweep must leave them to their writers.
    EXPECT_TRUE(working_files::sweep(folders, now.addSecs(-working_files::abandonedAfterSeconds)).isEmpty());
    for (const Row &row : rows)
        EXPECT_TRUE(QFileInfo::exists(row.path)) << row.why;

    // Started once they have lain untouched for long enough, it takes ours.
    const QDateTime later = now.addSecs(working_files::abandonedAfterSeconds + 60);
    // later minus abandonedAfterSeconds is now plus 60 seconds, a minute after every file here was
    // written.
    const QStringList removed = working_files::sweep(folders, later.addSecs(-working_files::abandonedAfterSeconds));

    for (const Row &row : rows)
        EXPECT_EQ(QFileInfo::exists(row.path), !row.ours) << row.why;
    // Seven rows are marked ours, so exactly seven paths must be reported.
    EXPECT_EQ(removed.size(), std::count_if(std::begin(rows), std::end(rows), [](const Row &r) { return r.ours; }));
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
