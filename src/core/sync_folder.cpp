#include "core/sync_folder.h"

#include <QDir>
#include <QFileInfo>

namespace sync_folder {

QString resolved(const QString &path)
{
    // A folder not made yet lies where its nearest existing parent resolves to.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = clean;
    QString rest;
    while (true) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (existing == QLatin1String("/") || slash < 0)
            return clean;
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

bool isOrHolds(const QString &outer, const QString &inner)
{
    if (outer == inner)
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

std::optional<QString> overlap(const QString &sync, const QString &library, const QStringList &watched)
{
    if (sync.isEmpty())
        return std::nullopt;
    const QString vault = resolved(sync);
    if (!library.isEmpty()) {
        const QString root = resolved(library);
        if (isOrHolds(vault, root))
            return QStringLiteral("The sync folder cannot be the library folder or hold it: the library's images "
                                  "would be shared unencrypted. Choose a folder outside the library.");
        if (isOrHolds(root, vault))
            return QStringLiteral("The sync folder cannot lie inside the library: its sealed files would be "
                                  "mixed with the library's images. Choose a folder outside the library.");
    }
    for (const QString &folder : watched) {
        if (folder.isEmpty())
            continue;
        const QString source = resolved(folder);
        if (isOrHolds(vault, source))
            return QStringLiteral("The sync folder cannot be a watched folder or hold one: its screenshots would "
                                  "be shared unencrypted. Choose a folder apart from the watched folders.");
        if (isOrHolds(source, vault))
            return QStringLiteral("The sync folder cannot lie inside a watched folder: its sealed files would be "
                                  "mixed with the screenshots. Choose a folder apart from the watched folders.");
    }
    return std::nullopt;
}

} // namespace sync_folder
