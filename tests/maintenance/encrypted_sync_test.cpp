// The sealed vault mirror: the file format other machines read and write, the
// two-way exchange, and what the import must refuse.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/lumbrix_error.h"
#include "maintenance/encrypted_sync.h"
#include "support/temp_home.h"

#include <functional>
#include <optional>
#include <ostream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace encrypted_sync {
// gtest looks this function up by argument-dependent lookup, because it sits in SyncResult's
// namespace, and uses it to print both sides of a failed EXPECT_EQ on a SyncResult.
void PrintTo(const SyncResult &result, std::ostream *out)
{
    *out << "{exported " << result.exported << ", imported " << result.imported << ", unreadable "
         << result.unreadable << "}";
}
} // namespace encrypted_sync

namespace {

using encrypted_sync::SyncResult;
using testing_support::TempHome;
using testing_support::writeFile;

const QString passphrase = QStringLiteral("correct horse battery");
// Envelopes store "modified" as seconds counted from this reference point, so a Unix time is
// converted by subtracting it; for example 1716000000.5 is stored as 737692800.5.
constexpr double referenceDate = 978307200.0;

// Returns the modification time in seconds, with the nanoseconds as a fraction, or -1 when stat
// fails, so that comparisons can use a 1e-3 tolerance.
double mtimeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

void setMtime(const QString &path, double seconds)
{
    // The first entry leaves the access time as it is. The second splits the modification time
    // into whole seconds and nanoseconds; for example 1700000000.25 becomes {1700000000,
    // 250000000}.
    const struct timespec times[2]
        = { { 0, UTIME_OMIT }, { time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9) } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so the tests
// compare contents rather than check whether a file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The key is the SHA-256 of the passphrase's UTF-8 bytes, 32 bytes as AES-256 needs. Nothing is
// normalised, so differently encoded spellings of one text give different keys.
QByteArray keyOf(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

// Seals and opens boxes with plain OpenSSL calls, as another implementation of the
// format would, so that the tests check the bytes rather than our own helpers.
QByteArray sealBox(const QByteArray &key, const QByteArray &plaintext)
{
    // A box is a 12-byte nonce, then ciphertext as long as the plaintext, then a 16-byte tag; for
    // example a 100-byte envelope seals into 128 bytes.
    QByteArray box(12 + plaintext.size() + 16, '\0');
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    RAND_bytes(out, 12);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    // The random nonce is passed as the GCM IV; 12 bytes is the default GCM IV length, so no
    // length is set first.
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       out);
    EVP_EncryptUpdate(context, out + 12, &length, reinterpret_cast<const unsigned char *>(plaintext.constData()),
                      int(plaintext.size()));
    EVP_EncryptFinal_ex(context, out + 12 + length, &length);
    // The tag is read only after the final call and is written straight after the ciphertext, at
    // offset 12 + plaintext size.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out + 12 + plaintext.size());
    EVP_CIPHER_CTX_free(context);
    return box;
}

std::optional<QByteArray> openBox(const QByteArray &key, const QByteArray &box)
{
    // 28 is 12 + 16, the size of a box around an empty plaintext; anything shorter cannot hold a
    // nonce and a tag.
    if (box.size() < 28)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plaintext(box.size() - 28, '\0');
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       in);
    // The update call writes the plaintext before the tag has been checked; only the final call
    // verifies it, and on a mismatch the decrypted bytes are thrown away.
    EVP_DecryptUpdate(context, out, &length, in + 12, int(plaintext.size()));
    // The tag is the last 16 bytes of the box. The cast is needed only because the OpenSSL control
    // call takes a non-const pointer.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char *>(in + box.size() - 16));
    const bool ok = EVP_DecryptFinal_ex(context, out + length, &length) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    return plaintext;
}

// A lowercase hexadecimal SHA-256 of the relative path's UTF-8 bytes; the test at 465 expects the
// vault file to be named this plus ".lumbrixvault", so the file name does not reveal the path.
QString hexSha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// An envelope as another machine would write it.
QByteArray envelopeJson(const QString &relativePath, double modifiedUnix, const QByteArray &data)
{
    // The envelope has exactly three members: the path relative to the library, the date relative
    // to referenceDate, and the file bytes in Base64.
    QJsonObject object;
    object.insert("relativePath", relativePath);
    object.insert("modified", modifiedUnix - referenceDate);
    object.insert("data", QString::fromLatin1(data.toBase64()));
    // Compact output contains no newlines, the same form the export is checked to produce at 473.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

class EncryptedSyncTest : public ::testing::Test {
protected:
    QString library() const { return home.library(); }
    // The vault folder sits in the temporary home, and several tests leave it for run to create.
    QString vault() const { return home.path("Vault"); }
    QString libraryPath(const QString &relative) const { return library() + "/" + relative; }

    // The default date has a fraction of a second, so tests that keep it also check that
    // sub-second dates survive the exchange.
    void addImage(const QString &relative, const QByteArray &bytes, double mtime = 1700000000.25)
    {
        ASSERT_TRUE(writeFile(libraryPath(relative), bytes));
        setMtime(libraryPath(relative), mtime);
    }

    void putVaultFile(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFile(vault() + "/" + name, bytes));
    }

    // Writes a vault file as another machine's export would: named by vaultFileName and sealed
    // under the key of the shared passphrase.
    void putEnvelope(const QString &relativePath, const QByteArray &data, double modifiedUnix = 1700000000.0)
    {
        putVaultFile(encrypted_sync::vaultFileName(relativePath),
                     sealBox(keyOf(passphrase), envelopeJson(relativePath, modifiedUnix, data)));
    }

    QStringList vaultFiles() const
    {
        // Hidden files are listed too, so a leftover working file with a dot name would show up in
        // the comparisons.
        return QDir(vault()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Lists every file under root, hidden ones and those in subfolders included, as sorted
    // relative paths so lists can be compared with ==.
    QStringList libraryFiles(const QString &root) const
    {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    TempHome home;
};

TEST_F(EncryptedSyncTest, RefusesShortPassphrasesCountingCharactersNotBytes)
{
    struct Case {
        const char *name;
        QString passphrase;
        bool accepted;
    };
    // The rule counts characters, not bytes: four two-byte letters (8 bytes) are refused. The
    // emoji case, 7 characters in 14 UTF-16 units, is refused too, so QChar units are not what is
    // counted either.
    const Case cases[] = {
        { "seven ASCII characters", "1234567", false },
        { "eight ASCII characters", "12345678", true },
        { "four two-byte characters, eight bytes", QString::fromUtf8("éééé"), false },
        { "eight two-byte characters", QString::fromUtf8("éééééééé"), true },
        { "eight letters with combining marks", QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), true },
        { "seven emoji, 28 bytes", QString::fromUtf8("😀😀😀😀😀😀😀"), false },
        { "empty", QString(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, so that a folder created by one case cannot make the next
        // one pass.
        TempHome fresh;
        const QString lib = fresh.path("Lib");
        const QString vlt = fresh.path("Vlt");
        LumbrixError error;
        const auto result = encrypted_sync::run(lib, vlt, c.passphrase, &error);
        if (c.accepted) {
            // An accepted passphrase with a library that does not exist yet gives zero counts and
            // still creates the vault folder.
            EXPECT_EQ(result, (SyncResult { 0, 0 }));
            EXPECT_TRUE(QFileInfo(vlt).isDir());
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(error, (LumbrixError { "Lumbrix.Sync", 1, "Use a passphrase with at least 8 characters" }));
            // A refused passphrase fails before anything is touched: neither the library nor the
            // vault folder is created.
            EXPECT_FALSE(QFileInfo::exists(lib)) << "no folder is created";
            EXPECT_FALSE(QFileInfo::exists(vlt));
        }
    }
}

TEST_F(EncryptedSyncTest, WritesTheSealedFormatOtherMachinesRead)
{
    // The bytes start with the PNG signature, which contains \r\n and \x1a, and end with '/', '+'
    // and '=', so the Base64 and JSON round trip is tested on awkward bytes rather than plain
    // text.
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, '\x7f') + "/+=end";
    // The name has a space and a double quote, which the JSON envelope must escape and the import
    // must restore.
    addImage("2024/2024-05/Screen Shot \"1\".png", bytes, 1716000000.5);

    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 1, 0 }));

    const QString relative = "2024/2024-05/Screen Shot \"1\".png";
    const QString name = hexSha256(relative) + ".lumbrixvault";
    ASSERT_EQ(vaultFiles(), QStringList { name });
    const QByteArray box = readFile(vault() + "/" + name);
    // Neither the passphrase nor the key derived from it may appear anywhere in the sealed file.
    EXPECT_FALSE(box.contains(passphrase.toUtf8()));
    EXPECT_FALSE(box.contains(keyOf(passphrase)));
    const auto plaintext = openBox(keyOf(passphrase), box);
    ASSERT_TRUE(plaintext);
    // The size proves that the box holds nothing but nonce, ciphertext and tag: no header and no
    // length field.
    EXPECT_EQ(box.size(), 12 + plaintext->size() + 16);
    EXPECT_FALSE(plaintext->contains('\n')) << "compact JSON";
    EXPECT_TRUE(plaintext->startsWith("{\"relativePath\":"));

    const QJsonObject object = QJsonDocument::fromJson(*plaintext).object();
    EXPECT_EQ(object.size(), 3);
    EXPECT_EQ(object.value("relativePath").toString(), relative);
    // The date is a double after conversion, so it is compared within a millisecond rather than
    // exactly.
    EXPECT_NEAR(object.value("modified").toDouble(), 1716000000.5 - referenceDate, 1e-3);
    EXPECT_EQ(object.value("data").toString().toLatin1(), bytes.toBase64());
}

TEST_F(EncryptedSyncTest, EverySealingDrawsAFreshNonce)
{
    addImage("a.png", "same bytes", 1700000000);
    encrypted_sync::run(library(), vault(), passphrase);
    const QString file = vault() + "/" + encrypted_sync::vaultFileName("a.png");
    const QByteArray first = readFile(file);

    // Moving the date 5 seconds, past the one-second tolerance, makes the next run seal the
    // unchanged bytes again.
    setMtime(libraryPath("a.png"), 1700000005);
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 1, 0 }));
    const QByteArray second = readFile(file);
    EXPECT_EQ(vaultFiles().size(), 1) << "the same vault file is replaced";
    // The first 12 bytes are the nonce, and sealing the same content again must draw a new one so
    // that GCM never reuses a nonce under one key.
    EXPECT_NE(first.left(12), second.left(12));
}

TEST_F(EncryptedSyncTest, TwoLibrariesExchangeImagesThroughOneVault)
{
    addImage("2024/2024-05/one.png", "first image", 1716000000.25);
    addImage("2024/2024-06/two.JPG", "second image", 1718000000.75);
    addImage("three.webp", "third image", 1719000000);
    addImage("Recordings/clip.mov", "a recording");
    addImage(".hidden.png", "hidden");
    addImage(".cache/inside.png", "in a hidden folder");
    addImage("notes.txt", "not an image");

    // Only three of the seven files count: .png, .JPG (so upper-case extensions match) and .webp.
    // The recording, the hidden file, the file in a hidden folder and the text file are passed by.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 3, 0 }));
    // A second run with unchanged dates finds nothing to export.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 0 })) << "nothing new";

    const QString other = home.path("Other Machine");
    // The other library does not exist yet; the import creates it along with the dated subfolders.
    EXPECT_EQ(encrypted_sync::run(other, vault(), passphrase), (SyncResult { 0, 3 }));
    EXPECT_EQ(libraryFiles(other), (QStringList { "2024/2024-05/one.png", "2024/2024-06/two.JPG", "three.webp" }));
    for (const QString &relative : libraryFiles(other)) {
        SCOPED_TRACE(relative.toStdString());
        EXPECT_EQ(readFile(other + "/" + relative), readFile(libraryPath(relative)));
        // The import gives each file the date stored in its envelope, not the time it was written.
        EXPECT_NEAR(mtimeOf(other + "/" + relative), mtimeOf(libraryPath(relative)), 1e-3) << "vault date kept";
    }
    // Files that came from the vault already match their envelopes, so they are not sealed back.
    EXPECT_EQ(encrypted_sync::run(other, vault(), passphrase), (SyncResult { 0, 0 })) << "imports are not re-exported";

    // The new file keeps the time it was written, far newer than anything in the vault, so the
    // other machine exports it.
    ASSERT_TRUE(writeFile(other + "/2025/2025-01/four.heic", "made on the other machine"));
    EXPECT_EQ(encrypted_sync::run(other, vault(), passphrase), (SyncResult { 1, 0 }));
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 1 }));
    EXPECT_EQ(readFile(libraryPath("2025/2025-01/four.heic")), "made on the other machine");
}

TEST_F(EncryptedSyncTest, ADeletedLocalImageComesBack)
{
    addImage("2024/gone.png", "keep me");
    encrypted_sync::run(library(), vault(), passphrase);
    ASSERT_TRUE(QFile::remove(libraryPath("2024/gone.png")));

    // The vault does not record deletions, so a locally deleted image is imported again from its
    // sealed copy.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 1 }));
    EXPECT_EQ(readFile(libraryPath("2024/gone.png")), "keep me");
}

TEST_F(EncryptedSyncTest, DatesWithinOneSecondLeaveBothSidesAlone)
{
    struct Case {
        const char *name;
        double localShift; // local file's date minus the vault copy's date
        SyncResult expected;
        QByteArray localAfterwards;
    };
    // Dates closer than one second count as the same in both directions. Past that, the newer side
    // wins: a local file 1.5 s newer is exported and one 1.5 s older is replaced.
    const Case cases[] = {
        { "same date", 0, { 0, 0 }, "local copy" },
        { "local 0.9 s newer", 0.9, { 0, 0 }, "local copy" },
        { "local 0.9 s older", -0.9, { 0, 0 }, "local copy" },
        { "local 1.5 s newer: sealed again", 1.5, { 1, 0 }, "local copy" },
        { "local 1.5 s older: the vault copy takes its place", -1.5, { 0, 1 }, "vault copy" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const QString lib = fresh.path("Lib");
        const QString vlt = fresh.path("Vlt");
        ASSERT_TRUE(writeFile(vlt + "/" + encrypted_sync::vaultFileName("a.png"),
                              sealBox(keyOf(passphrase), envelopeJson("a.png", 1700000000, "vault copy"))));
        ASSERT_TRUE(writeFile(lib + "/a.png", "local copy"));
        setMtime(lib + "/a.png", 1700000000 + c.localShift);

        EXPECT_EQ(encrypted_sync::run(lib, vlt, passphrase), c.expected);
        EXPECT_EQ(readFile(lib + "/a.png"), c.localAfterwards);
    }
}

TEST_F(EncryptedSyncTest, ANewerVaultCopyPutsTheOlderLocalFileInTheTrash)
{
    addImage("2024/shot.png", "older, made here", 1700000000);
    putEnvelope("2024/shot.png", "newer, from the other machine", 1700000100);

    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 1 }));
    EXPECT_EQ(readFile(libraryPath("2024/shot.png")), "newer, from the other machine");
    EXPECT_NEAR(mtimeOf(libraryPath("2024/shot.png")), 1700000100, 1e-3);
    const QString trash = home.dataHome() + "/Trash";
    // The older local file goes to the freedesktop trash under the data home: its bytes in files/
    // and a .trashinfo in info/ whose Path= is the canonical, percent-encoded original path with
    // '/' left as it is.
    EXPECT_EQ(readFile(trash + "/files/shot.png"), "older, made here");
    EXPECT_TRUE(readFile(trash + "/info/shot.png.trashinfo").contains("Path=" + QUrl::toPercentEncoding(
        QFileInfo(library()).canonicalFilePath() + "/2024/shot.png", "/")));
    EXPECT_EQ(libraryFiles(library()), QStringList { "2024/shot.png" }) << "no temporary file left";
    // The placed file now carries the envelope's date, so a further run finds both sides equal.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 0 }));
}

// The rename that gives the newer copy its name fails as a full or failing disk
// would make it fail.
int failingRename(int, const char *, int, const char *, unsigned int)
{
    // The failure reports EIO, which the test expects to surface unchanged as the run's POSIX
    // error.
    errno = EIO;
    return -1;
}

TEST_F(EncryptedSyncTest, ANewerVaultCopyThatCannotTakeItsNameLeavesTheOlderFileWhereItWas)
{
    addImage("2024/shot.png", "older, made here", 1700000000);
    putEnvelope("2024/shot.png", "newer, from the other machine", 1700000100);

    std::optional<SyncResult> result;
    LumbrixError error;
    // The hook swaps out the rename that puts the newer copy in place. It is reset before any
    // assertion, so a failing check cannot leave other tests running with the failing rename.
    encrypted_sync::setPlacingRenameForTests(failingRename);
    result = encrypted_sync::run(library(), vault(), passphrase, &error);
    encrypted_sync::setPlacingRenameForTests(nullptr);

    // One placement failing ends the whole run with the system's error instead of a partial
    // result.
    EXPECT_FALSE(result);
    EXPECT_EQ(error.domain, "POSIX");
    EXPECT_EQ(error.code, EIO);
    EXPECT_EQ(readFile(libraryPath("2024/shot.png")), "older, made here");
    // The older file keeps both its content and its date, and it is not sent to the trash.
    EXPECT_NEAR(mtimeOf(libraryPath("2024/shot.png")), 1700000000, 1e-3);
    EXPECT_EQ(libraryFiles(library()), QStringList { "2024/shot.png" }) << "no working file left";

    // With the real rename back, the same vault copy is imported on the next run.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 1 }));
    EXPECT_EQ(readFile(libraryPath("2024/shot.png")), "newer, from the other machine");
    EXPECT_EQ(libraryFiles(library()), QStringList { "2024/shot.png" });
}

TEST_F(EncryptedSyncTest, ANewerVaultCopyLeavesALocalLinkOrFolderOfThatNameAlone)
{
    struct Case {
        const char *name;
        std::function<void(const QString &local, const QString &outside)> make;
    };
    // A link to a file older than the envelope, or a folder, would look replaceable by date alone;
    // the test expects both to be left as they are rather than sent to the trash or written
    // through.
    const Case cases[] = {
        { "link to an older image", [](const QString &local, const QString &outside) {
              ASSERT_TRUE(writeFile(outside + "/target.png", "linked"));
              setMtime(outside + "/target.png", 1600000000);
              ASSERT_TRUE(QFile::link(outside + "/target.png", local));
          } },
        { "folder", [](const QString &local, const QString &) { ASSERT_TRUE(QDir().mkpath(local + "/inside")); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const QString lib = fresh.path("Lib");
        const QString outside = fresh.path("Outside");
        QDir().mkpath(lib);
        QDir().mkpath(outside);
        // Not an image name, so that the export passes them by.
        c.make(lib + "/kept.dat", outside);
        // The vault copy is dated 1700000000, newer than the linked target at 1600000000.
        ASSERT_TRUE(writeFile(fresh.path("Vlt/") + encrypted_sync::vaultFileName("kept.dat"),
                              sealBox(keyOf(passphrase), envelopeJson("kept.dat", 1700000000, "vault copy"))));

        const auto result = encrypted_sync::run(lib, fresh.path("Vlt"), passphrase);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->imported, 0);
        EXPECT_FALSE(QFileInfo::exists(fresh.dataHome() + "/Trash/files/kept.dat"));
        // The local path still reads as the link target's bytes or, for a folder, as empty, never
        // as the vault copy.
        EXPECT_NE(readFile(lib + "/kept.dat"), "vault copy");
    }
}

TEST_F(EncryptedSyncTest, OnlyRegularVaultFilesAreReadAndNeverThroughALink)
{
    const QByteArray key = keyOf(passphrase);
    struct Case {
        const char *name;
        std::function<void(const QString &entry, const QString &outside)> make;
    };
    // Each entry carries a vault file name but is not a regular file, or is far too large: a link,
    // even to a good sealed file, must not be followed, and a FIFO must not be opened.
    const Case cases[] = {
        { "link to /dev/zero", [](const QString &entry, const QString &) {
              ASSERT_TRUE(QFile::link("/dev/zero", entry));
          } },
        { "link to a FIFO", [](const QString &entry, const QString &outside) {
              ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/fifo").constData(), 0600), 0);
              ASSERT_TRUE(QFile::link(outside + "/fifo", entry));
          } },
        { "FIFO", [](const QString &entry, const QString &) {
              ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
          } },
        { "link to a sealed file", [&](const QString &entry, const QString &outside) {
              ASSERT_TRUE(writeFile(outside + "/sealed", sealBox(key, envelopeJson("linked.png", 1700000000, "x"))));
              ASSERT_TRUE(QFile::link(outside + "/sealed", entry));
          } },
        { "folder", [](const QString &entry, const QString &) { ASSERT_TRUE(QDir().mkpath(entry)); } },
        { "larger than any image", [](const QString &entry, const QString &) {
              QFile file(entry);
              ASSERT_TRUE(file.open(QIODevice::WriteOnly));
              // qint64(4) << 30 is 4294967296 bytes, 4 GiB.
              ASSERT_TRUE(file.resize(qint64(4) << 30)); // sparse: takes no room on disk
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const QString lib = fresh.path("Lib");
        const QString vlt = fresh.path("Vlt");
        const QString outside = fresh.path("Outside");
        QDir().mkpath(vlt);
        QDir().mkpath(outside);
        c.make(vlt + "/" + encrypted_sync::vaultFileName("entry.png"), outside);
        // A good vault file sits beside each entry, so the run must skip the odd entry and still
        // import good.png.
        ASSERT_TRUE(writeFile(vlt + "/real.lumbrixvault", sealBox(key, envelopeJson("good.png", 1700000000, "good"))));

        EXPECT_EQ(encrypted_sync::run(lib, vlt, passphrase), (SyncResult { 0, 1 }));
        EXPECT_EQ(libraryFiles(lib), QStringList { "good.png" });
    }
}

TEST_F(EncryptedSyncTest, NamesOfTheLongestLengthTravelBothWays)
{
    // 251 letters plus ".png" is 255 bytes, and 125 two-byte letters plus ".png" is 254 bytes, at
    // or just under the usual 255-byte limit on one name. The vault file name is a fixed-length
    // hash, so only the library side meets the limit.
    const QString names[] = {
        QString(251, 'n') + ".png",                     // 255 bytes
        QString(125, QChar(0x00e9)) + ".png",           // 254 bytes in UTF-8
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(name.toUtf8().size(), 255);
        TempHome fresh;
        const QString lib = fresh.path("Lib");
        const QString vlt = fresh.path("Vlt");
        const QString other = fresh.path("Other");
        ASSERT_TRUE(writeFile(lib + "/2024/" + name, "long name"));
        setMtime(lib + "/2024/" + name, 1700000000);

        EXPECT_EQ(encrypted_sync::run(lib, vlt, passphrase), (SyncResult { 1, 0 }));
        EXPECT_EQ(encrypted_sync::run(other, vlt, passphrase), (SyncResult { 0, 1 }));
        EXPECT_EQ(readFile(other + "/2024/" + name), "long name");

        // A newer copy made here replaces the one on the first machine.
        ASSERT_TRUE(writeFile(other + "/2024/" + name, "changed on the other machine"));
        setMtime(other + "/2024/" + name, 1700000100);
        // The newer date, 100 s past the first copy's, makes the other machine seal its change and
        // the first machine take it.
        EXPECT_EQ(encrypted_sync::run(other, vlt, passphrase), (SyncResult { 1, 0 }));
        EXPECT_EQ(encrypted_sync::run(lib, vlt, passphrase), (SyncResult { 0, 1 }));
        EXPECT_EQ(readFile(lib + "/2024/" + name), "changed on the other machine");
    }
}

// One mistyped letter on one machine must not seal its older copies over another
// machine's newer ones, under a key that nobody else has.
TEST_F(EncryptedSyncTest, AMistypedPassphraseFailsAndWritesNothing)
{
    addImage("2024/a.png", "sealed under the first passphrase", 1700000000);
    addImage("2024/b.png", "also sealed", 1700000000);
    ASSERT_TRUE(encrypted_sync::run(library(), vault(), passphrase));
    const QString other = home.path("Other");
    // The other machine now holds both images at the first machine's dates.
    ASSERT_EQ(encrypted_sync::run(other, vault(), passphrase), (SyncResult { 0, 2 }));
    ASSERT_TRUE(writeFile(other + "/mine.png", "local to the other machine"));
    // This machine edits a shot after the other one received it.
    addImage("2024/a.png", "edited on this machine", 1700000100);
    // The vault now holds an a.png newer than the other machine's copy, which a wrong key must not
    // overwrite.
    ASSERT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 1, 0 }));

    auto folderContents = [](const QString &root) {
        QMap<QString, QByteArray> contents;
        // System is included so that any special file the run might leave would also show up in
        // the comparison.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            contents.insert(QDir(root).relativeFilePath(path), readFile(path));
        }
        return contents;
    };
    const auto vaultBefore = folderContents(vault());
    const auto otherBefore = folderContents(other);
    LumbrixError error;
    // One wrong letter makes a different key, under which no file in the vault opens, and the run
    // fails before it writes anything.
    EXPECT_FALSE(encrypted_sync::run(other, vault(), "correct horse batterz", &error));
    EXPECT_EQ(error, (LumbrixError { "Lumbrix.Sync", 1,
                                     "This passphrase does not open the files in the sync folder. "
                                     "A new passphrase needs an empty sync folder." }));
    // Neither the vault nor the other library may change: mine.png is not exported and the older
    // a.png is not sealed over the newer one.
    EXPECT_EQ(folderContents(vault()), vaultBefore);
    EXPECT_EQ(folderContents(other), otherBefore);

    // With the right passphrase the same library exports mine.png and takes the edited a.png,
    // hence {1, 1}.
    EXPECT_EQ(encrypted_sync::run(other, vault(), passphrase), (SyncResult { 1, 1 }));
    EXPECT_EQ(readFile(other + "/2024/a.png"), "edited on this machine");
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 1 }));
    EXPECT_EQ(readFile(libraryPath("mine.png")), "local to the other machine");
}

// A new passphrase starts in an empty sync folder; files too short to be sealed
// at all say nothing of the passphrase.
TEST_F(EncryptedSyncTest, AnyPassphraseStartsAVaultWithoutSealedFiles)
{
    addImage("a.png", "a");
    ASSERT_TRUE(QDir().mkpath(vault() + "/folder.lumbrixvault"));
    // At 27 bytes, one byte short of the 28-byte minimum box, this file cannot have been sealed
    // under any key.
    putVaultFile("short.lumbrixvault", QByteArray(27, 'x'));
    putVaultFile("notes.txt", QByteArray(100, 'x'));
    // No file in the vault opens or fails to open under a key, so the new passphrase is accepted.
    // The short file is the one counted as unreadable; the folder and notes.txt are not counted.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), "a brand new passphrase"), (SyncResult { 1, 0, 1 }));
    EXPECT_EQ(encrypted_sync::run(home.path("Other"), vault(), "a brand new passphrase"), (SyncResult { 0, 1, 1 }));
}

// A damaged vault file holds nothing anyone can read back: the library's copy of
// that path takes its place, and the run says how many could not be read.
TEST_F(EncryptedSyncTest, ADamagedVaultFileAmongGoodOnesIsCountedAndSealedAgain)
{
    addImage("2024/good.png", "good");
    addImage("2024/cut.png", "will be cut short");
    ASSERT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 2, 0 }));
    const QString cut = vault() + "/" + encrypted_sync::vaultFileName("2024/cut.png");
    // Cut to 40 bytes, the box still has a nonce and some ciphertext, but its tag no longer
    // verifies.
    ASSERT_TRUE(writeFile(cut, readFile(cut).left(40)));
    // This file opens under the right key but does not hold an envelope, so the run cannot be told
    // that the passphrase is wrong.
    putVaultFile("elsewhere.lumbrixvault", sealBox(keyOf(passphrase), "not an envelope"));

    // Both damaged files are counted, and cut.png is sealed again from the library because its
    // vault copy can no longer be read.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 1, 0, 2 }));
    // Only the non-envelope file stays unreadable; cut.png's vault file is whole again.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 0, 1 }));
    const QString other = home.path("Other");
    // The other machine receives both images, including cut.png from its new sealed copy.
    EXPECT_EQ(encrypted_sync::run(other, vault(), passphrase), (SyncResult { 0, 2, 1 }));
    EXPECT_EQ(readFile(other + "/2024/cut.png"), "will be cut short");
}

TEST_F(EncryptedSyncTest, UnicodeFormsOfOnePassphraseAreDifferentKeys)
{
    addImage("a.png", "café");
    // The composed é (U+00E9) and e followed by U+0301 look alike but are different UTF-8 bytes,
    // so their SHA-256 keys differ.
    encrypted_sync::run(library(), vault(), QString::fromUtf8("caf\u00e9 au lait"));

    const QString other = home.path("Other");
    // Under the decomposed spelling, no vault file opens, so the run fails as it would for a
    // mistyped passphrase.
    EXPECT_FALSE(encrypted_sync::run(other, vault(), QString::fromUtf8("cafe\u0301 au lait")));
    EXPECT_EQ(encrypted_sync::run(other, vault(), QString::fromUtf8("caf\u00e9 au lait")), (SyncResult { 0, 1 }));
}

TEST_F(EncryptedSyncTest, SkipsVaultFilesThatDoNotOpenOrDecode)
{
    const QByteArray key = keyOf(passphrase);
    const QByteArray good = sealBox(key, envelopeJson("good.png", 1700000000, "good"));
    // Flips the lowest bit of one byte; a negative index counts from the end. So 0 hits the nonce,
    // 20 the ciphertext just past the 12-byte nonce, and -1 the last byte of the tag.
    auto flipped = [&](qsizetype at) {
        QByteArray box = sealBox(key, envelopeJson("flip.png", 1700000000, "flip"));
        box[at < 0 ? box.size() + at : at] = char(box[at < 0 ? box.size() + at : at] ^ 1);
        return box;
    };
    struct Case {
        const char *name;
        QString fileName;
        QByteArray bytes;
        int unreadable; // what the run counts as damaged
    };
    // Cases with 0 unreadable are not treated as vault files at all: the extension must be exactly
    // ".lumbrixvault" in lower case, at the very end, on a name that does not start with a dot.
    // The Base64 in "data" is read strictly: no missing padding, no padding in the middle, no
    // spaces.
    const Case cases[] = {
        { "shorter than 28 bytes", "short.lumbrixvault", good.left(27), 1 },
        { "truncated tag", "cut.lumbrixvault", good.left(good.size() - 1), 1 },
        { "altered ciphertext", "flip1.lumbrixvault", flipped(20), 1 },
        { "altered tag", "flip2.lumbrixvault", flipped(-1), 1 },
        { "altered nonce", "flip3.lumbrixvault", flipped(0), 1 },
        { "extension in capitals", "good.LUMBRIXVAULT", good, 0 },
        { "other extension", "good.lumbrixvault.bak", good, 0 },
        { "hidden", ".good.lumbrixvault", good, 0 },
        { "not JSON", "json1.lumbrixvault", sealBox(key, "not json at all"), 1 },
        { "JSON array", "json2.lumbrixvault", sealBox(key, "[1,2,3]"), 1 },
        { "no data member", "json3.lumbrixvault", sealBox(key, R"({"relativePath":"x.png","modified":1})"), 1 },
        { "date as text", "json4.lumbrixvault",
          sealBox(key, R"({"relativePath":"x.png","modified":"yesterday","data":"eA=="})"), 1 },
        { "path as number", "json5.lumbrixvault", sealBox(key, R"({"relativePath":7,"modified":1,"data":"eA=="})"), 1 },
        { "data not Base64", "json6.lumbrixvault",
          sealBox(key, R"({"relativePath":"x.png","modified":1,"data":"***"})"), 1 },
        { "Base64 cut short", "json7.lumbrixvault",
          sealBox(key, R"({"relativePath":"x.png","modified":1,"data":"eA="})"), 1 },
        { "Base64 padding inside", "json8.lumbrixvault",
          sealBox(key, R"({"relativePath":"x.png","modified":1,"data":"eA==eA=="})"), 1 },
        { "Base64 with spaces", "json9.lumbrixvault",
          sealBox(key, R"({"relativePath":"x.png","modified":1,"data":" eA=="})"), 1 },
        { "trailing garbage", "json10.lumbrixvault",
          sealBox(key, R"({"relativePath":"x.png","modified":1,"data":"eA=="} x)"), 1 },
        { "invalid UTF-8", "json11.lumbrixvault",
          sealBox(key, "{\"relativePath\":\"x\xff.png\",\"modified\":1,\"data\":\"eA==\"}"), 1 },
        { "other passphrase", "other.lumbrixvault",
          sealBox(keyOf("another passphrase"), envelopeJson("x.png", 1700000000, "x")), 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const QString lib = fresh.path("Lib");
        const QString vlt = fresh.path("Vlt");
        ASSERT_TRUE(writeFile(vlt + "/" + c.fileName, c.bytes));
        ASSERT_TRUE(writeFile(vlt + "/real.lumbrixvault", good));

        // Even the box sealed under another passphrase only counts as unreadable, because
        // real.lumbrixvault opens under this one and the run goes on.
        EXPECT_EQ(encrypted_sync::run(lib, vlt, passphrase), (SyncResult { 0, 1, c.unreadable }));
        EXPECT_EQ(libraryFiles(lib), QStringList { "good.png" });
    }
}

TEST_F(EncryptedSyncTest, ImportRefusesPathsThatLeaveTheLibrary)
{
    struct Case {
        const char *name;
        QString relativePath;
        QString expectedFile; // empty: refused
    };
    // Refused paths point outside the library, are empty or contain NUL, or lead through a link to
    // outside. A doubled slash or "." component is simplified, "..a.png" is a plain name, and a
    // link that stays inside the library is followed.
    const Case cases[] = {
        { "parent first", "../escaped.png", {} },
        { "absolute", "/tmp/escaped.png", {} },
        { "parent between components", "2024/../../escaped.png", {} },
        { "parent last", "2024/..", {} },
        { "empty", "", {} },
        { "NUL inside", QString("a.png") + QChar(0) + "/x", {} },
        { "through a link to outside", "outside-link/escaped.png", {} },
        { "through a link to outside, new folder", "outside-link/new/escaped.png", {} },
        { "double slash passes", "2024//a.png", "2024/a.png" },
        { "dot component passes", "./2024/b.png", "2024/b.png" },
        { "two dots inside a name pass", "2024/..a.png", "2024/..a.png" },
        { "any kind of file", "notes/readme.txt", "notes/readme.txt" },
        { "through a link inside the library", "inside-link/c.png", "real/c.png" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const QString lib = fresh.path("Lib/Library");
        const QString vlt = fresh.path("Vlt");
        const QString outside = fresh.path("Outside");
        QDir().mkpath(outside);
        QDir().mkpath(lib + "/real");
        ASSERT_TRUE(QFile::link(outside, lib + "/outside-link"));
        ASSERT_TRUE(QFile::link(lib + "/real", lib + "/inside-link"));
        // The vault file is named after the escaping path itself, as a hostile machine could name
        // it.
        ASSERT_TRUE(writeFile(vlt + "/" + encrypted_sync::vaultFileName(c.relativePath),
                              sealBox(keyOf(passphrase), envelopeJson(c.relativePath, 1700000000, "payload"))));

        // Refused envelopes count as neither imported nor failed: the run still succeeds.
        const auto result = encrypted_sync::run(lib, vlt, passphrase);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->imported, c.expectedFile.isEmpty() ? 0 : 1);
        if (!c.expectedFile.isEmpty()) {
            EXPECT_EQ(readFile(lib + "/" + c.expectedFile), "payload");
        }
        // Nothing may appear outside the library: not in the linked folder, not in Lib beside it,
        // not in /tmp.
        EXPECT_EQ(libraryFiles(outside), QStringList {});
        EXPECT_EQ(libraryFiles(fresh.path("Lib")).filter("escaped"), QStringList {});
        EXPECT_FALSE(QFileInfo::exists(fresh.path("Lib/escaped.png")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/escaped.png"));
    }
}

TEST_F(EncryptedSyncTest, ReadsEnvelopesInAnyValidJsonSpelling)
{
    // Escaped slashes, members in another order, an extra member, spaces and an integer date.
    const QByteArray json = R"( { "data" : "Zm9yZWlnbg==", "extra": [1, {"x": null}],
        "modified" : 700000000, "relativePath" : "2023\/2023-03\/foreign.png" } )";
    putVaultFile("anything.lumbrixvault", sealBox(keyOf(passphrase), json));

    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 0, 1 }));
    EXPECT_EQ(readFile(libraryPath("2023/2023-03/foreign.png")), "foreign");
    // The integer date is read as seconds from referenceDate: 700000000 + 978307200 gives
    // 1678307200 on disk.
    EXPECT_NEAR(mtimeOf(libraryPath("2023/2023-03/foreign.png")), 700000000 + referenceDate, 1e-3);
}

TEST_F(EncryptedSyncTest, RelativePathsDoNotDependOnHowTheLibraryIsSpelled)
{
    const QString real = home.path("Real Library");
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, home.path("Linked Library")));
    struct Case {
        const char *name;
        QString library;
    };
    // Each spelling resolves to the same folder, and the run must reduce each one to the same
    // relative path, and so the same hashed file name.
    const Case cases[] = {
        { "plain", real },
        { "trailing slash", real + "/" },
        { "through a link", home.path("Linked Library") },
        { "through a link with trailing slash", home.path("Linked Library") + "/" },
        { "with dot segments", home.path("Real Library/2024/../.") },
    };
    ASSERT_TRUE(writeFile(real + "/2024/2024-05/shot.png", "image"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const QString vlt = fresh.path("Vlt");
        // A fresh vault per case, so every spelling has to export the image on its own.
        EXPECT_EQ(encrypted_sync::run(c.library, vlt, passphrase), (SyncResult { 1, 0 }));
        ASSERT_EQ(QDir(vlt).entryList(QDir::Files),
                  QStringList { hexSha256("2024/2024-05/shot.png") + ".lumbrixvault" });
        const auto plaintext = openBox(keyOf(passphrase), readFile(vlt + "/" + QDir(vlt).entryList(QDir::Files)[0]));
        ASSERT_TRUE(plaintext);
        EXPECT_EQ(QJsonDocument::fromJson(*plaintext).object().value("relativePath").toString(),
                  "2024/2024-05/shot.png");
    }
}

TEST_F(EncryptedSyncTest, FailuresEndTheRunWithTheSystemsError)
{
    // A folder named like an image cannot be read as a file.
    QDir().mkpath(libraryPath("2024/folder.png"));
    LumbrixError error;
    EXPECT_FALSE(encrypted_sync::run(library(), vault(), passphrase, &error));
    EXPECT_EQ(error.domain, "POSIX");
    EXPECT_EQ(error.code, EISDIR);
    // The message names the canonical path and appends the system's own text for the error code.
    EXPECT_EQ(error.message, "Cannot read " + QFileInfo(library()).canonicalFilePath() + "/2024/folder.png: "
                  + QString::fromStdString(std::system_category().message(EISDIR)));

    // A vault path that is taken by a file cannot become a folder.
    ASSERT_TRUE(writeFile(home.path("plain file"), "x"));
    error = {};
    // A vault path that is already a file cannot be made into a folder, so the run fails before
    // any exchange.
    EXPECT_FALSE(encrypted_sync::run(home.path("Other"), home.path("plain file"), passphrase, &error));
    EXPECT_EQ(error.domain, "POSIX");
    EXPECT_TRUE(error.message.startsWith("Cannot create folder ")) << error.message.toStdString();
}

TEST_F(EncryptedSyncTest, LeavesNoTemporaryFilesBehind)
{
    addImage("a.png", "a");
    putEnvelope("b/b.png", "b");
    // One file goes out and one comes in, each through whatever working files the run uses.
    EXPECT_EQ(encrypted_sync::run(library(), vault(), passphrase), (SyncResult { 1, 1 }));
    // Both listings include hidden files, so a working file left with a dot name would break these
    // comparisons.
    EXPECT_EQ(libraryFiles(library()), (QStringList { "a.png", "b/b.png" }));
    QStringList expected { encrypted_sync::vaultFileName("a.png"), encrypted_sync::vaultFileName("b/b.png") };
    expected.sort();
    EXPECT_EQ(vaultFiles(), expected);
}

} // namespace
