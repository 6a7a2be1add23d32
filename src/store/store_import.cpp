// Import: files the user picked or dropped are catalogued where they lie.
#include "store/store.h"

#include <QDir>

#include <memory>

#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"

void Store::importFiles(const QList<QUrl> &urls)
{
    // A library can be published through the reading connection before the
    // worker's check of the catalogue is over (a rescan meanwhile): written
    // through then, the imports would fail.
    const auto writable = [this] { return libraryLoaded() && m_catalogueChecked; };
    if (!writable()) {
        // The catalogue is still being checked and read and cannot be written
        // yet: the files are taken as soon as it can.
        auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting = connect(this, &Store::shotsChanged, this, [this, urls, waiting, writable] {
            if (!writable())
                return;
            disconnect(*waiting);
            importFiles(urls);
        });
        return;
    }
    QSet<QString> known = m_db->indexedPaths();
    const QString libraryPrefix = QDir::cleanPath(m_settings->libraryRoot()) + QLatin1Char('/');
    int imported = 0;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !shot_file::hasImageExtension(path))
            continue;
        m_db->unignore(path);
        if (known.contains(path))
            continue;
        if (index(path, path.startsWith(libraryPrefix))) {
            ++imported;
            known.insert(path);
        }
    }
    reload();
    setStatus(imported > 0 ? QStringLiteral("Imported %1").arg(imported) : QStringLiteral("Nothing new to import"));
    startOCR();
}

void Store::refreshAfterCapture()
{
    // Queued, so that whatever the capture left pending on the main thread runs first.
    MainThreadTask::start(this, 0, [this] {
        reload();
        startOCR();
        startHashing();
        startCodes();
    });
}
