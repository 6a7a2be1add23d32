/*
 * Checks two byte helpers. prefixWithin shortens a string to fit a UTF-8 byte budget without
 * splitting a character, including combined and joined sequences. writeAll writes a buffer to a
 * file descriptor and reports whether all of it went.
 */
#include "platform/file_bytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(FileBytes, PrefixWithinKeepsWholeCharactersThatFit)
{
    const QString accent = QString::fromUtf8("e\u0301");                    // 3 bytes, one character
    const QString coder = QString::fromUtf8("\U0001F469\u200D\U0001F4BB"); // 11 bytes, one character
    const struct {
        const char *what;
        QString text;
        qsizetype bytes;
        QString expected;
    } cases[] = {
        {"short enough", QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {"ascii cut", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {"two-byte letter not halved", QString::fromUtf8("a\u00e9\u00e9"), 4, QString::fromUtf8("a\u00e9")},
        {"surrogate pair not halved", QString::fromUtf8("a\U0001D11E"), 4, QStringLiteral("a")},
        {"accent stays with its letter", QStringLiteral("x") + accent + accent, 6, QStringLiteral("x") + accent},
        {"accent that would be cut off", QStringLiteral("x") + accent, 3, QStringLiteral("x")},
        {"joined emoji whole or not at all", coder + coder, 21, coder},
        {"nothing fits", coder, 10, QString()},
        {"no room", QStringLiteral("abc"), 0, QString()},
    };
    // Every kept prefix is also measured against the budget. For coder + coder with 21 bytes, one
    // 11-byte cluster fits and a second would need 22. With 10 bytes, not even one fits.
    for (const auto &c : cases) {
        const QString kept = file_bytes::prefixWithin(c.text, c.bytes);
        EXPECT_EQ(kept, c.expected) << c.what;
        EXPECT_LE(kept.toUtf8().size(), c.bytes) << c.what;
    }
}

TEST(FileBytes, WriteAllTellsWhetherEverythingWasWritten)
{
    QTemporaryDir dir;
    // 3 << 20 is 3 MiB, large enough that one write call may not take it all.
    const QByteArray bytes(3 << 20, 'x');
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(file_bytes::writeAll(fd, bytes));
    ::close(fd);
    QFile written(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);

    // A full device refuses the write: that is a failure, not a loop.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_FALSE(file_bytes::writeAll(full, bytes));
        ::close(full);
    }
    // An invalid descriptor fails at once.
    EXPECT_FALSE(file_bytes::writeAll(-1, QByteArrayLiteral("x")));
}

} // namespace
