// The headless scan as the user runs it: a child process without a display,
// with its own XDG folders, a fixed locale and time zone.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "core/database.h"
#include "core/perceptual.h"

namespace {

// What one run of the scan left behind. exitCode stays -1 if the process outlasts the one-minute
// wait or does not exit normally; only on the timeout are out and err left empty.
struct ScanRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class HeadlessScan : public ::testing::Test {
protected:
    // Paths under the temporary home that match the folders scan() hands the child: the library
    // under HOME/Pictures and the catalogue under XDG_DATA_HOME.
    QString home() const { return m_home.path(); }
    QString library() const { return m_home.filePath(QStringLiteral("Pictures/Lumbrix")); }
    QString cataloguePath() const { return m_home.filePath(QStringLiteral("data/Lumbrix/lumbrix.sqlite")); }

    // Runs the built program with --scan followed by extra. The environment starts empty, so the
    // child sees only the variables set here, and the fixed locale and UTC time zone make its
    // printed dates match the expected strings exactly.
    ScanRun scan(const QStringList &extra = {}) const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        // The runtime folder is created and set to owner-only read, write and execute before each
        // start.
        QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(LUMBRIX_BINARY_DIR "/src/lumbrix"), QStringList{QStringLiteral("--scan")} + extra);
        ScanRun run;
        // On a timeout, run keeps its defaults: exit code -1 and no output.
        if (!process.waitForFinished(60000))
            return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // A small PNG with a gradient, so that its hash is not trivial.
    QString writeImage(const QString &path, int seed) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Stripes 4 pixels wide every 8 pixels, whose hue and value depend on seed. For example,
        // seed 1 at x = 0 gives hue 37 and value 101, so images of different seeds differ.
        for (int x = 0; x < 64; x += 8)
            painter.fillRect(x, 0, 4, 48, QColor::fromHsv((seed * 37 + x) % 360, 200, 100 + (x * 2 + seed) % 150));
        painter.end();
        image.save(path, "PNG");
        return path;
    }

    // A UTC time on the given day; the child runs with TZ=UTC, so the hour it prints equals the
    // hour given here.
    static TimeStamp at(int day, int hour, int minute)
    {
        return timeStampOf(QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone::utc()));
    }

    // Belongs to the fixture, so each test starts with no catalogue and no library.
    QTemporaryDir m_home;
};

TEST_F(HeadlessScan, EmptyCatalogueSaysExactlyTwoLines)
{
    // A scan of an empty home still creates the catalogue and prints just the two summary lines,
    // each ending in a newline.
    const ScanRun run = scan();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("0 shots indexed, 0 waiting in the Inbox\nhashed 0, 0 look sensitive\n"));
    EXPECT_TRUE(QFile::exists(cataloguePath()));
}

TEST_F(HeadlessScan, ListsTheTwentyNewestOfTwentyFive)
{
    {
        // Rows are written straight into the catalogue. db is destroyed at the end of this block,
        // before the child opens the same file.
        auto db = Database::open(cataloguePath());
        ASSERT_TRUE(db);
        for (int i = 0; i < 25; ++i) {
            Shot shot;
            shot.name = QStringLiteral("shot%1.png").arg(i, 2, 10, QLatin1Char('0'));
            shot.path = writeImage(library() + QStringLiteral("/2026/2026-12/") + shot.name, i);
            // Shot i falls on day i + 1 at hour 9 + i % 10 and minute i, so shot 24 is on day 25
            // at 13:24, printed as 1:24 PM.
            shot.date = at(1 + i, 9 + i % 10, i);
            shot.added = shot.date;
            // Shot i has 1000 × (i + 1) bytes, so shot 24 prints as 25 KB.
            shot.bytes = 1000 * (i + 1);
            // The file is of the row's size, or the scan reads it again.
            ASSERT_LE(QFileInfo(shot.path).size(), shot.bytes);
            // The check above means this resize only pads the image and never cuts it.
            ASSERT_TRUE(QFile::resize(shot.path, shot.bytes));
            // Shots 0, 5, 10, 15 and 20 stay unfiled: the five waiting in the Inbox.
            shot.filed = i % 5 != 0;
            shot.phash = 0x1f + i; // already hashed: nothing to print
            if (i == 24)
                shot.appName = QStringLiteral("Firefox");
            ASSERT_NE(db->insert(shot), 0);
            // The hash is stored through setHash, under the id the catalogue gave the path.
            ASSERT_TRUE(db->setHash(db->indexedPathIDs().value(shot.path), shot.phash));
        }
    }
    const ScanRun run = scan(QStringList{QStringLiteral("--verbose")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // Two summary lines, the twenty newest shots, and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 2 + 20 + 1) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("25 shots indexed, 5 waiting in the Inbox"));
    EXPECT_EQ(lines[1], QStringLiteral("hashed 0, 0 look sensitive"));
    EXPECT_EQ(lines[2], QStringLiteral("  Dec 25, 2026, 1:24\u202fPM  shot24.png  25 KB  [Firefox]"));
    EXPECT_EQ(lines[3], QStringLiteral("  Dec 24, 2026, 12:23\u202fPM  shot23.png  24 KB"));
    // The twentieth listed shot is shot 24 − 19 = 5, on day 6 at 14:05 with 6 KB; shots 0 to 4 are
    // not listed.
    EXPECT_EQ(lines[21], QStringLiteral("  Dec 6, 2026, 2:05\u202fPM  shot05.png  6 KB"));
    EXPECT_EQ(lines[22], QString());
}

TEST_F(HeadlessScan, IndexesHashesAndPrintsEachHashWhenVerbose)
{
    // Two images found in the library by the scan, one file that is no image.
    const QString a = writeImage(library() + QStringLiteral("/a.png"), 1);
    const QString b = writeImage(library() + QStringLiteral("/sub/b.png"), 2);
    // A .png that fails to decode is still indexed. Its hash line shows sixteen zeros, and it is
    // not counted in hashed.
    QFile broken(library() + QStringLiteral("/broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    // A name that would forge a line and drive the terminal.
    const QString evil = writeImage(library() + QStringLiteral("/evil\n  0000\x1b[2J.png"), 3);

    const ScanRun run = scan(QStringList{QStringLiteral("--verbose")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four hash lines, the two summary lines, then the four shots listed as in the test above.
    ASSERT_EQ(lines.size(), 4 + 2 + 4) << run.out.toStdString();
    // The test does not rely on the order of the hash lines, so both sides are sorted before
    // comparing.
    QStringList hashLines = lines.mid(0, 4);
    hashLines.sort();
    // Hashes print as sixteen zero-padded hex digits. The newline and escape in the evil name come
    // out as the replacement character, so its entry stays on one line.
    QStringList expected = {
        QStringLiteral("  %1  a.png").arg(quint64(perceptual::hash(a)), 16, 16, QLatin1Char('0')),
        QStringLiteral("  %1  b.png").arg(quint64(perceptual::hash(b)), 16, 16, QLatin1Char('0')),
        QStringLiteral("  0000000000000000  broken.png"),
        QStringLiteral("  %1  evil\ufffd  0000\ufffd[2J.png").arg(quint64(perceptual::hash(evil)), 16, 16, QLatin1Char('0')),
    };
    expected.sort();
    EXPECT_EQ(hashLines, expected);
    EXPECT_EQ(lines[4], QStringLiteral("4 shots indexed, 0 waiting in the Inbox"));
    EXPECT_EQ(lines[5], QStringLiteral("hashed 3, 0 look sensitive"));

    // The next run finds nothing new and prints no hash line for the hashed
    // ones; the broken file is tried again.
    const ScanRun again = scan(QStringList{QStringLiteral("--verbose")});
    const QStringList second = again.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the first three lines are checked; the shot listing after them is not.
    ASSERT_GE(second.size(), 3);
    EXPECT_EQ(second[0], QStringLiteral("  0000000000000000  broken.png"));
    EXPECT_EQ(second[1], QStringLiteral("4 shots indexed, 0 waiting in the Inbox"));
    EXPECT_EQ(second[2], QStringLiteral("hashed 0, 0 look sensitive"));
}

TEST_F(HeadlessScan, UnopenableCatalogueFailsWithNothingOnStandardOutput)
{
    ASSERT_TRUE(QDir().mkpath(cataloguePath())); // a folder where the file should be
    const ScanRun run = scan();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot open database"))) << run.err.toStdString();
}

} // namespace
