#include "store/folder_listing.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <filesystem>

namespace {

// A name that is not valid UTF-8 has no lossless text form here: decoded, two
// such files could carry one path, and the path would lead to neither.
bool isValidName(const std::string &name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(name.data(), qsizetype(name.size())));
    return !decoder.hasError();
}

// Said once per path in the process's life, not at every scan.
void noteSkipped(const std::string &path)
{
    static QMutex mutex;
    static QSet<QByteArray> said;
    const QByteArray bytes = QByteArray::fromStdString(path);
    {
        QMutexLocker lock(&mutex);
        if (said.contains(bytes))
            return;
        said.insert(bytes);
    }
    qWarning().noquote() << QStringLiteral("Lumbrix: skipped %1, whose name is not valid UTF-8")
                                .arg(QString::fromLatin1(bytes.toPercentEncoding("/ ")));
}

} // namespace

namespace folder_listing {

void forEachFile(const QString &folder, bool recursive,
                 const std::function<void(const QString &path, const QString &name)> &found)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(QFile::encodeName(folder).toStdString());
    auto visit = [&](const fs::directory_entry &entry) -> bool /* descend */ {
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.front() == '.')
            return false;
        if (!isValidName(name)) {
            noteSkipped(entry.path().native());
            return false;
        }
        std::error_code typeError;
        // The entry's type comes from the listing; only links cost a stat.
        if (entry.is_directory(typeError))
            return !entry.is_symlink(typeError);
        if (entry.is_regular_file(typeError)) {
            const QString path = QFile::decodeName(QByteArray::fromStdString(entry.path().native()));
            found(path, QFile::decodeName(QByteArray::fromStdString(name)));
        }
        return false;
    };
    if (!recursive) {
        for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            visit(*it);
        return;
    }
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (!visit(*it) && it->is_directory(error))
            it.disable_recursion_pending();
        error.clear();
    }
}

} // namespace folder_listing
