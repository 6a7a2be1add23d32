// The tool's output file: it never replaces anything, and a taken name gives
// way to the next free one instead of losing the capture.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "output_file.h"
#include "support/qt_printers.h"

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(OutputFile, ATakenNameGivesWayToTheNextFreeOneAndNothingIsReplaced)
{
    struct Case {
        const char *what;
        QStringList taken;   // files there before the capture is moved into place
        QStringList dangling; // links to nothing, which also hold a name
        QString written;
    };
    const QList<Case> cases = {
        {"free", {}, {}, "Shot.png"},
        {"taken", {"Shot.png"}, {}, "Shot 2.png"},
        {"taken twice", {"Shot.png", "Shot 2.png"}, {}, "Shot 3.png"},
        {"a gap", {"Shot.png", "Shot 3.png"}, {}, "Shot 2.png"},
        {"a dangling link", {}, {"Shot.png"}, "Shot 2.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        OutputFile output(dir.filePath("Shot.png"));
        ASSERT_TRUE(output.ok());
        ASSERT_TRUE(writeBytes(output.temporaryPath(), "capture"));
        // Taken while the capture was being made.
        for (const QString &name : c.taken)
            ASSERT_TRUE(writeBytes(dir.filePath(name), name.toUtf8()));
        for (const QString &name : c.dangling)
            ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath(name)));

        ASSERT_TRUE(output.commit(QStringLiteral("display"))) << output.error().toStdString();
        EXPECT_EQ(output.writtenPath(), dir.filePath(c.written));
        EXPECT_EQ(contents(dir.filePath(c.written)), "capture");
        for (const QString &name : c.taken)
            EXPECT_EQ(contents(dir.filePath(name)), name.toUtf8()) << name.toStdString();
        for (const QString &name : c.dangling)
            EXPECT_TRUE(QFileInfo(dir.filePath(name)).isSymLink()) << name.toStdString();
        // Nothing hidden is left behind.
        EXPECT_EQ(QDir(dir.path()).entryList({".*part*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST(OutputFile, AnEmptyCaptureIsNotMovedIntoPlace)
{
    QTemporaryDir dir;
    {
        OutputFile output(dir.filePath("Shot.png"));
        ASSERT_TRUE(output.ok());
        EXPECT_FALSE(output.commit(QStringLiteral("display")));
        EXPECT_TRUE(output.writtenPath().isEmpty());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
