#include "encrypted_sync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <openssl/evp.h>
#include <simdjson.h>

#include "core/shot.h"
#include "core/shot_file.h"
#include "platform/crypto.h"
#include "platform/desktop_services.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encrypted_sync {

namespace {

const QString vaultExtension = QStringLiteral("lumbrixvault");
constexpr int minimumPassphraseLength = 8;
// Envelope dates count from 2001-01-01 00:00:00 UTC, the reference date of the
// format other machines write.
constexpr double referenceDateOffset = 978307200.0;
// File-system timestamps are rounded differently on each side; closer dates are equal.
constexpr double dateSlack = 1.0;
// Files are read whole into memory; nothing larger is read. A vault file holds the
// image as Base64 plus the envelope's path and date.
constexpr qsizetype largestImage = qsizetype(1) << 30;
constexpr qsizetype largestVaultFile = largestImage / 3 * 4 + 64 * 1024;

// Failures inside a run end it at once; run() turns them into its error result.
struct RunFailure {
    LumbrixError error;
};

[[noreturn]] void failWithErrno(int code, const QString &attempt)
{
    // std::system_category() is safe on any thread, unlike strerror().
    throw RunFailure { { QStringLiteral("POSIX"), code,
                         attempt + QStringLiteral(": ") + QString::fromStdString(std::system_category().message(code)) } };
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Content modification time in seconds since 1970.
std::optional<double> modificationTime(const QString &path)
{
    struct stat info {};
    if (::stat(nativePath(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

void createFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(nativePath(path).toStdString()), error);
    if (error)
        failWithErrno(error.value(), QStringLiteral("Cannot create folder ") + path);
}

// Reads the whole of an open regular file into an array whose allocation runs at least
// `spare` bytes past its end; nothing when the file is or grows larger than `limit`.
std::optional<QByteArray> readOpenFile(int fd, const QString &path, qsizetype expected, qsizetype spare,
                                       qsizetype limit)
{
    // One byte past the expected size, so that the end shows without growing the buffer.
    QByteArray bytes(std::max<qsizetype>(expected + 1 + spare, 4096), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled > limit)
            return std::nullopt;
        if (bytes.size() - filled <= spare)
            bytes.resize(std::min(bytes.size() * 2, limit + 1 + spare));
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - spare - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWithErrno(errno, QStringLiteral("Cannot read ") + path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// O_NONBLOCK: opening a FIFO must not wait for a writer.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// A library image, links followed: the library is the user's own folder. Anything
// but a regular file of bounded size ends the run.
QByteArray readLibraryFile(const QString &path)
{
    const FileDescriptor fd(::open(nativePath(path).constData(), readFlags));
    if (fd.get() < 0)
        failWithErrno(errno, QStringLiteral("Cannot read ") + path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failWithErrno(errno, QStringLiteral("Cannot read ") + path);
    if (!S_ISREG(info.st_mode))
        failWithErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, QStringLiteral("Cannot read ") + path);
    auto bytes = info.st_size > largestImage
        ? std::nullopt
        : readOpenFile(fd.get(), path, qsizetype(info.st_size), 0, largestImage);
    if (!bytes)
        failWithErrno(EFBIG, QStringLiteral("Cannot read ") + path);
    return std::move(*bytes);
}

// A vault entry, which anyone with access to the shared folder may have put there: only
// a regular file of bounded size is read, never through a link; anything else is skipped.
std::optional<QByteArray> readVaultFile(const QString &path, qsizetype spare)
{
    const FileDescriptor fd(::open(nativePath(path).constData(), readFlags | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            return std::nullopt;
        failWithErrno(errno, QStringLiteral("Cannot read ") + path);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failWithErrno(errno, QStringLiteral("Cannot read ") + path);
    if (!S_ISREG(info.st_mode) || info.st_size > largestVaultFile)
        return std::nullopt;
    return readOpenFile(fd.get(), path, qsizetype(info.st_size), spare, largestVaultFile);
}

std::atomic<RenameCall> placingRename { &::renameat2 };

// A new hidden working name beside `path`; not derived from its name, which may
// already take the 255 bytes a name may have.
QString hiddenNameBeside(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".lumbrix-sync-")
        + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
}

// A file written under a hidden temporary name in the folder of its final path and
// moved into place only once complete, so that no reader ever sees half a file.
class PendingFile {
public:
    explicit PendingFile(const QString &finalPath) : m_finalPath(finalPath)
    {
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_tempPath = hiddenNameBeside(finalPath);
            // 0666 so that the finished file gets the user's usual permissions (umask).
            m_fd = ::open(nativePath(m_tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                failWithErrno(errno, QStringLiteral("Cannot write ") + m_finalPath);
        }
        if (m_fd < 0)
            failWithErrno(EEXIST, QStringLiteral("Cannot write ") + m_finalPath);
    }

    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_tempPath.isEmpty())
            ::unlink(nativePath(m_tempPath).constData());
    }

    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    void write(const char *data, qsizetype length)
    {
        while (length > 0) {
            const ssize_t put = ::write(m_fd, data, size_t(length));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                fail(errno);
            data += put;
            length -= put;
        }
    }

    // Best effort, as a file that keeps the time of writing is still a good copy.
    void setModificationTime(double seconds)
    {
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
            return;
        double whole = std::floor(seconds);
        long nanoseconds = std::lround((seconds - whole) * 1e9);
        if (nanoseconds >= 1000000000L) {
            whole += 1;
            nanoseconds -= 1000000000L;
        }
        const struct timespec times[2] = { { 0, UTIME_OMIT }, { time_t(whole), nanoseconds } };
        ::futimens(m_fd, times);
    }

    // Replaces any file of the final name.
    void commitReplacing()
    {
        closeFile();
        if (::rename(nativePath(m_tempPath).constData(), nativePath(m_finalPath).constData()) != 0)
            fail(errno);
        m_tempPath.clear();
    }

    // Returns false, leaving the existing file alone, when the final name is taken.
    bool commitWithoutReplacing()
    {
        closeFile();
        const QByteArray from = nativePath(m_tempPath);
        const QByteArray to = nativePath(m_finalPath);
        if (placingRename.load()(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            if (error == EEXIST)
                return false;
            if (error != EINVAL && error != ENOSYS)
                fail(error);
            // File systems without the no-replace flag still refuse a hard link to a taken name.
            if (::link(from.constData(), to.constData()) != 0) {
                if (errno == EEXIST)
                    return false;
                fail(errno);
            }
            ::unlink(from.constData());
        }
        m_tempPath.clear();
        return true;
    }

    // Synced before it takes its name: a crash must not leave a short file
    // under a real name.
    void closeFile()
    {
        if (m_fd < 0)
            return;
        const int fd = m_fd;
        m_fd = -1;
        if (::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        if (::close(fd) != 0 && errno != EINTR)
            fail(errno);
    }

private:
    [[noreturn]] void fail(int error)
    {
        failWithErrno(error, QStringLiteral("Cannot write ") + m_finalPath);
    }

    QString m_finalPath;
    QString m_tempPath;
    int m_fd = -1;
};

struct Envelope {
    QString relativePath;
    double modified = 0; // seconds since 1970
    QByteArray data;
};

QByteArray jsonString(const QString &text)
{
    // Let Qt's writer do the escaping, then drop the array brackets around the string.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonNumber(double value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QByteArray(text, written.ptr - text);
}

// Encodes the envelope as compact JSON straight into a box with room for the nonce
// before it and the tag after it, ready to be sealed in place.
QByteArray envelopeBox(const QString &relativePath, double modified, const QByteArray &data,
                       qsizetype &plaintextLength)
{
    const QByteArray head = "{\"relativePath\":" + jsonString(relativePath)
        + ",\"modified\":" + jsonNumber(modified - referenceDateOffset) + ",\"data\":\"";
    const QByteArray tail = "\"}";
    const qsizetype base64Length = 4 * ((data.size() + 2) / 3);
    plaintextLength = head.size() + base64Length + tail.size();
    QByteArray box(crypto::AesGcm::nonceSize + plaintextLength + crypto::AesGcm::tagSize, Qt::Uninitialized);
    char *out = box.data() + crypto::AesGcm::nonceSize;
    memcpy(out, head.constData(), size_t(head.size()));
    out += head.size();
    // EVP_EncodeBlock takes an int length; whole groups of 3 bytes keep the chunks seamless.
    constexpr qsizetype chunk = 3 * 1024 * 1024;
    for (qsizetype from = 0; from < data.size(); from += chunk) {
        const qsizetype length = std::min(chunk, data.size() - from);
        out += EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out),
                               reinterpret_cast<const unsigned char *>(data.constData() + from), int(length));
    }
    memcpy(out, tail.constData(), size_t(tail.size()));
    return box;
}

// Strict standard Base64 with padding, as the format's writers produce it.
std::optional<QByteArray> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    if (text.find('=') < text.size() - size_t(padding))
        return std::nullopt;
    QByteArray bytes(qsizetype(text.size() / 4 * 3), Qt::Uninitialized);
    // EVP_DecodeBlock takes an int length and would skip surrounding white space:
    // whole groups of 4 characters, none of them blank, keep it exact.
    constexpr size_t chunk = 4 * 1024 * 1024;
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    for (size_t from = 0; from < text.size(); from += chunk) {
        const size_t length = std::min(chunk, text.size() - from);
        const auto *in = reinterpret_cast<const unsigned char *>(text.data() + from);
        if (isspace(in[0]) || isspace(in[length - 1]))
            return std::nullopt;
        const int decoded = EVP_DecodeBlock(out, in, int(length));
        if (decoded < 0)
            return std::nullopt;
        out += decoded;
    }
    bytes.truncate(bytes.size() - padding);
    return bytes;
}

// `json` must stay readable for simdjson::SIMDJSON_PADDING bytes past its end.
std::optional<Envelope> decodeEnvelope(simdjson::dom::parser &parser, std::string_view json)
{
    simdjson::dom::element document;
    if (parser.parse(json.data(), json.size(), false).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::object object;
    std::string_view path;
    double modified = 0;
    std::string_view base64;
    if (document.get_object().get(object) != simdjson::SUCCESS
        || object["relativePath"].get_string().get(path) != simdjson::SUCCESS
        || object["modified"].get_double().get(modified) != simdjson::SUCCESS
        || object["data"].get_string().get(base64) != simdjson::SUCCESS)
        return std::nullopt;
    auto data = decodeBase64(base64);
    if (!data)
        return std::nullopt;
    return Envelope { QString::fromUtf8(path.data(), qsizetype(path.size())), modified + referenceDateOffset,
                      std::move(*data) };
}

// Whether the folder of a path that is about to be written resolves inside the
// library: a link inside the library must not carry a write to somewhere else.
bool staysInside(const QString &folder, const QString &canonicalLibrary)
{
    QString existing = folder;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        existing.truncate(slash);
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return resolved == canonicalLibrary || resolved.startsWith(canonicalLibrary + QLatin1Char('/'));
}

// The key of one run, wiped however the run ends.
class RunKey {
public:
    explicit RunKey(const QString &passphrase)
    {
        QByteArray utf8 = passphrase.toUtf8();
        m_key = crypto::sha256(utf8);
        crypto::cleanse(utf8.data(), size_t(utf8.size()));
    }
    ~RunKey() { crypto::cleanse(m_key.data(), m_key.size()); }
    RunKey(const RunKey &) = delete;
    RunKey &operator=(const RunKey &) = delete;

    const crypto::Sha256Digest &key() const { return m_key; }

private:
    crypto::Sha256Digest m_key {};
};

// What the work on one file came to. Files are worked on in parallel; the run reads
// the outcomes in listing order, so dates and failures apply as in a serial run.
struct FileOutcome {
    std::optional<LumbrixError> failure;
    // Import: a vault file long enough to be a sealed box, whether the key opened
    // it, and whether it turned out damaged (too short, not opened, not decoded).
    bool sealed = false;
    bool keyFits = false;
    bool unreadable = false;
    bool opened = false; // import: an envelope with a safe path
    QString relativePath;
    double modified = 0;
    bool written = false;
};

// Runs `work` on every item on a few threads of a pool private to this run (so that
// a caller on a shared pool cannot starve it), returning the outcomes in item order.
template<typename Item, typename Work>
QList<FileOutcome> workOnFiles(const QList<Item> &items, Work work)
{
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    return QtConcurrent::blockingMapped<QList<FileOutcome>>(&pool, items, [&work](const Item &item) {
        FileOutcome outcome;
        try {
            work(item, outcome);
        } catch (const RunFailure &failure) {
            outcome.failure = failure.error;
        }
        return outcome;
    });
}

// The local file an import may replace: only a regular file, never a link or a folder.
struct LocalFile {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};

    bool operator==(const LocalFile &other) const
    {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

enum class LocalState { missing, regular, other };

LocalState localState(const QString &path, LocalFile &file)
{
    struct stat info {};
    if (::lstat(nativePath(path).constData(), &info) != 0)
        return errno == ENOENT ? LocalState::missing : LocalState::other;
    if (!S_ISREG(info.st_mode))
        return LocalState::other;
    file = { info.st_dev, info.st_ino, info.st_mtim };
    return LocalState::regular;
}

// A second name, beside it, for the library file that an import replaces. The
// older copy goes to the Trash under its own name before the newer one can take
// that name, but its content stays in the library under this one until then:
// when the newer copy cannot take its place, the older one is put back.
class KeptFile {
public:
    explicit KeptFile(const QString &path) : m_path(path)
    {
        const QByteArray from = nativePath(path);
        for (int attempt = 0; attempt < 100 && m_keptPath.isEmpty(); ++attempt) {
            const QString name = hiddenNameBeside(path);
            if (::link(from.constData(), nativePath(name).constData()) == 0) {
                m_keptPath = name;
            } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
                // No second link here: a copy, with the times and mode, serves.
                m_keptPath = shot_file::copyWithoutReplacing(path, name).value_or(QString());
                if (m_keptPath.isEmpty())
                    failWithErrno(EIO, QStringLiteral("Cannot write ") + path);
            } else if (errno != EEXIST) {
                failWithErrno(errno, QStringLiteral("Cannot write ") + path);
            }
        }
        if (m_keptPath.isEmpty())
            failWithErrno(EEXIST, QStringLiteral("Cannot write ") + path);
    }

    // Puts the kept file back, unless something else has the name by now (the older
    // copy is then in the Trash).
    ~KeptFile()
    {
        if (m_sentAway && shot_file::renameWithoutReplacing(m_keptPath, m_path))
            return;
        ::unlink(nativePath(m_keptPath).constData());
    }

    KeptFile(const KeptFile &) = delete;
    KeptFile &operator=(const KeptFile &) = delete;

    void sentAway() { m_sentAway = true; }
    // The newer copy has the name.
    void replaced() { m_sentAway = false; }

private:
    QString m_path;
    QString m_keptPath;
    bool m_sentAway = false;
};

void importOne(const QString &vaultFile, const QString &library, const crypto::Sha256Digest &key,
               FileOutcome &outcome)
{
    std::optional<QByteArray> box = readVaultFile(vaultFile, qsizetype(simdjson::SIMDJSON_PADDING));
    if (!box)
        return;
    outcome.unreadable = true;
    if (box->size() < crypto::AesGcm::overhead)
        return;
    outcome.sealed = true;
    crypto::AesGcm cipher(key);
    if (!cipher.openInPlace(box->data(), box->size()))
        return;
    outcome.keyFits = true;
    // Reused by every file this worker opens: a parser allocates several times the size of a document.
    thread_local simdjson::dom::parser parser;
    const auto envelope = decodeEnvelope(
        parser, std::string_view(box->constData() + crypto::AesGcm::nonceSize,
                                 size_t(box->size() - crypto::AesGcm::overhead)));
    box.reset();
    if (!envelope)
        return;
    outcome.unreadable = false;
    if (!isSafeRelativePath(envelope->relativePath))
        return;
    outcome.opened = true;
    outcome.relativePath = envelope->relativePath;
    outcome.modified = envelope->modified;

    const QString localPath = library + QLatin1Char('/') + envelope->relativePath;
    LocalFile older;
    const LocalState state = localState(localPath, older);
    if (state == LocalState::other)
        return;
    if (state == LocalState::regular) {
        const double localDate = double(older.modified.tv_sec) + double(older.modified.tv_nsec) / 1e9;
        if (envelope->modified <= localDate + dateSlack)
            return;
    }
    const QString folder = localPath.left(localPath.lastIndexOf(QLatin1Char('/')));
    if (!staysInside(folder, library))
        return;
    createFolder(folder);
    if (!staysInside(folder, library))
        return;
    PendingFile file(localPath);
    file.write(envelope->data.constData(), envelope->data.size());
    file.setModificationTime(envelope->modified);
    if (state == LocalState::missing) {
        outcome.written = file.commitWithoutReplacing();
        return;
    }
    // A user's file is never overwritten: the older copy goes to the Trash, and only
    // the file that was compared goes, not one changed or put there since. It leaves
    // the library only once the newer copy is whole on disk and has taken its name.
    file.closeFile();
    KeptFile kept(localPath);
    LocalFile now;
    if (localState(localPath, now) != LocalState::regular || !(now == older))
        return;
    const desktop::TrashOutcome trashed = desktop::LinuxTrash::moveNow({ localPath });
    if (!trashed.ok()) {
        // Gone or changed meanwhile (another vault file of the same path, the user):
        // nothing of ours to put in its place.
        if (localState(localPath, now) != LocalState::regular || !(now == older))
            return;
        throw RunFailure { { QStringLiteral("Lumbrix.Sync"), 2, trashed.error } };
    }
    kept.sentAway();
    outcome.written = file.commitWithoutReplacing();
    if (outcome.written)
        kept.replaced();
}

// A key that opens none of the sealed files in the vault is another passphrase than
// the one they were sealed with (a typing slip, most likely): sealing our copies under
// it would replace the other machines' files with ones that they cannot open.
LumbrixError passphraseDoesNotOpenVault()
{
    return { QStringLiteral("Lumbrix.Sync"), 1,
             QStringLiteral("This passphrase does not open the files in the sync folder. "
                            "A new passphrase needs an empty sync folder.") };
}

// Nothing is written into the library unless the key opened its vault file, so a
// key that opens none has written nothing when the run ends here.
void importFromVault(const QString &vault, const QString &library, const crypto::Sha256Digest &key,
                     QHash<QString, double> &vaultDates, SyncResult &result, QStringList &importedPaths)
{
    QStringList vaultFiles;
    QDirIterator entries(vault, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString name = entries.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && QStringView(name).mid(dot + 1) == vaultExtension)
            vaultFiles.append(path);
    }
    const QList<FileOutcome> outcomes = workOnFiles(vaultFiles, [&](const QString &path, FileOutcome &outcome) {
        importOne(path, library, key, outcome);
    });
    // Files written by the other workers stay written when one fails: the caller
    // learns of them however the run ends.
    for (const FileOutcome &outcome : outcomes) {
        if (outcome.written)
            importedPaths.append(outcome.relativePath);
    }
    bool sealed = false;
    bool keyFits = false;
    for (const FileOutcome &outcome : outcomes) {
        if (outcome.failure)
            throw RunFailure { *outcome.failure };
        sealed = sealed || outcome.sealed;
        keyFits = keyFits || outcome.keyFits;
        if (outcome.unreadable)
            ++result.unreadable;
        if (outcome.opened)
            vaultDates.insert(outcome.relativePath, outcome.modified);
        if (outcome.written)
            ++result.imported;
    }
    if (sealed && !keyFits)
        throw RunFailure { passphraseDoesNotOpenVault() };
}

struct ExportItem {
    QString path;
    QString relativePath;
    double modified = 0;
};

void exportOne(const ExportItem &item, const QString &vault, const crypto::Sha256Digest &key, FileOutcome &outcome)
{
    const QByteArray data = readLibraryFile(item.path);
    qsizetype plaintextLength = 0;
    QByteArray box = envelopeBox(item.relativePath, item.modified, data, plaintextLength);
    crypto::AesGcm cipher(key);
    if (!cipher.sealInPlace(box.data(), plaintextLength))
        throw RunFailure { { QStringLiteral("OpenSSL"), 1,
                             QStringLiteral("Cannot seal ") + item.path + QStringLiteral(": ") + cipher.errorText() } };
    PendingFile file(vault + QLatin1Char('/') + vaultFileName(item.relativePath));
    file.write(box.constData(), box.size());
    file.commitReplacing();
    outcome.written = true;
}

int exportToVault(const QString &library, const QString &vault, const crypto::Sha256Digest &key,
                  const QHash<QString, double> &vaultDates)
{
    QList<ExportItem> items;
    const QDir root(library);
    QDirIterator entries(library, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!shot_file::hasImageExtension(path))
            continue;
        const QString relativePath = root.relativeFilePath(path);
        if (!isSafeRelativePath(relativePath))
            continue;
        const double localDate
            = modificationTime(path).value_or(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
        const auto known = vaultDates.constFind(relativePath);
        if (known != vaultDates.constEnd() && *known >= localDate - dateSlack)
            continue;
        items.append({ path, relativePath, localDate });
    }
    const QList<FileOutcome> outcomes = workOnFiles(items, [&](const ExportItem &item, FileOutcome &outcome) {
        exportOne(item, vault, key, outcome);
    });
    int exported = 0;
    for (const FileOutcome &outcome : outcomes) {
        if (outcome.failure)
            throw RunFailure { *outcome.failure };
        if (outcome.written)
            ++exported;
    }
    return exported;
}

} // namespace

void setPlacingRenameForTests(RenameCall call)
{
    placingRename = call ? call : &::renameat2;
}

QStringList libraryPaths(const QString &library, const QStringList &relativePaths)
{
    QStringList paths;
    paths.reserve(relativePaths.size());
    for (const QString &relativePath : relativePaths)
        paths.append(QDir::cleanPath(library + QLatin1Char('/') + relativePath));
    return paths;
}

QString vaultFileName(const QString &relativePath)
{
    return crypto::sha256Hex(relativePath.toUtf8()) + QLatin1Char('.') + vaultExtension;
}

bool isSafeRelativePath(const QString &relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(0)))
        return false;
    const auto parts = QStringView(relativePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QStringView part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

std::optional<SyncResult> run(const QString &library, const QString &vault, const QString &passphrase,
                              LumbrixError *error, QStringList *importedPaths)
{
    if (shot_text::graphemeCount(passphrase) < minimumPassphraseLength) {
        if (error)
            *error = { QStringLiteral("Lumbrix.Sync"), 1, QStringLiteral("Use a passphrase with at least 8 characters") };
        return std::nullopt;
    }
    QStringList imported;
    try {
        RunKey key(passphrase);
        createFolder(library);
        createFolder(vault);
        // Relative paths are made from the resolved library folder, so a trailing "/"
        // or a link in the chosen path changes nothing in them.
        const QString canonicalLibrary = QFileInfo(library).canonicalFilePath();
        const QString canonicalVault = QFileInfo(vault).canonicalFilePath();
        if (canonicalLibrary.isEmpty())
            failWithErrno(ENOENT, QStringLiteral("Cannot open folder ") + library);
        if (canonicalVault.isEmpty())
            failWithErrno(ENOENT, QStringLiteral("Cannot open folder ") + vault);

        SyncResult result;
        QHash<QString, double> vaultDates;
        importFromVault(canonicalVault, canonicalLibrary, key.key(), vaultDates, result, imported);
        result.exported = exportToVault(canonicalLibrary, canonicalVault, key.key(), vaultDates);
        if (importedPaths)
            *importedPaths = std::move(imported);
        return result;
    } catch (const RunFailure &failure) {
        if (error)
            *error = failure.error;
        if (importedPaths)
            *importedPaths = std::move(imported);
        return std::nullopt;
    }
}

} // namespace encrypted_sync
