// Handing shots to the clipboard, the file manager, the default application
// and the sharing choices; asking the window for the editor or similar shots.
#include "store/store.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWindow>

#include "core/database.h"
#include "core/shot_file.h"
#include "store/main_thread_task.h"

namespace {

// Lines of recognised text that look like table rows: runs of two or more
// whitespace characters become cell breaks.
QList<QStringList> tableRows(const QString &text)
{
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"), QRegularExpression::UseUnicodePropertiesOption);
    QList<QStringList> rows;
    for (QString line : shot_text::splitLines(text)) {
        line.replace(gap, QStringLiteral("\t"));
        line = line.trimmed();
        if (line.contains(QLatin1Char('\t')))
            rows.append(line.split(QLatin1Char('\t')));
    }
    return rows;
}

void raiseFirstMainWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window) {
            window->raise();
            window->requestActivate();
            return;
        }
    }
}

} // namespace

void Store::copyString(const QString &text, const QString &what)
{
    if (m_deps.clipboard)
        m_deps.clipboard->setText(text);
    setStatus(QStringLiteral("Copied ") + what.toLower());
}

void Store::copyText(const Shot &shot)
{
    withAccess({shot}, [this, shot] {
        const QString text = withWholeText(shot).ocr;
        if (m_deps.clipboard)
            m_deps.clipboard->setText(text);
        setStatus(text.isEmpty() ? QStringLiteral("No text recognized") : QStringLiteral("Copied text"));
    });
}

void Store::copyImage(const Shot &shot)
{
    withAccess({shot}, [this, shot] {
        // A large screenshot takes most of a second to decode: never on the
        // main thread. Nothing lands on the clipboard once the shot was locked
        // away meanwhile.
        const QString path = shot.path;
        // A child of the store: it goes with the store, and waits for the decode under way.
        if (!m_imageCopies) {
            m_imageCopies = new QThreadPool(this);
            m_imageCopies->setMaxThreadCount(1);
        }
        runInBackground(
            this, m_imageCopies, [path] { return shot_file::decode(path); },
            [this, shot](QImage image) {
                if (image.isNull() || isProtected(shot))
                    return;
                if (m_deps.clipboard)
                    m_deps.clipboard->setImage(image);
                setStatus(QStringLiteral("Copied image"));
            });
    });
}

void Store::copyAsTable(const Shot &shot)
{
    // The rows are the shot's own text: a protected shot asks first.
    withAccess({shot}, [this, shot] {
        const QList<QStringList> rows = tableRows(withWholeText(shot).ocr);
        if (rows.isEmpty()) {
            setStatus(QStringLiteral("No table-like rows found"));
            return;
        }
        if (m_deps.clipboard)
            m_deps.clipboard->setTable(rows);
        setStatus(QStringLiteral("Copied table"));
    });
}

void Store::reveal(const Shot &shot)
{
    withAccess({shot}, [this, shot] {
        if (m_deps.workspace)
            m_deps.workspace->reveal(shot.path);
    });
}

void Store::open(const Shot &shot)
{
    withAccess({shot}, [this, shot] {
        if (m_deps.workspace)
            m_deps.workspace->open(QUrl::fromLocalFile(shot.path));
    });
}

void Store::share(const Shot &shot)
{
    withAccess({shot}, [this, shot] {
        QPointer<Store> self(this);
        const auto report = [self](const QString &status) {
            if (self)
                self->setStatus(status);
        };
        if (!m_deps.sharePicker || !m_deps.sharePicker->pick(shot.path, report))
            setFailureStatus(QStringLiteral("Sharing is not available here"));
    });
}

void Store::requestEdit(const Shot &shot)
{
    // The privacy gate asks once, in the process that shows the shot.
    if (m_editsElsewhere) {
        if (m_deps.shelf)
            m_deps.shelf->hide();
        emit editRequestedElsewhere(shot.id, shot.path);
        return;
    }
    withAccess({shot}, [this, shot] {
        if (m_deps.shelf)
            m_deps.shelf->hide();
        setSelection({shot.id});
        setFilter(Filter::all());
        editRequestShotID = shot.id;
        setEditRequestNonce(QUuid::createUuid());
        raiseFirstMainWindow();
    });
}

void Store::requestEditByID(qint64 id, const QString &path)
{
    if (libraryLoaded()) {
        // The catalogue, not the published library, decides: the companion
        // may have catalogued or moved the shot after this process last read it.
        const std::optional<Shot> row = m_db->shot(id);
        if (!row || row->path != path) {
            setFailureStatus(QStringLiteral("The screenshot to edit is no longer in the library"));
            return;
        }
        if (const std::optional<Shot> published = shotWithID(id); published && published->path == path) {
            requestEdit(*published);
            return;
        }
    }
    // Asked again once a library read after this request is published (past
    // the publication's own selection work), until it holds the shot as the
    // catalogue has it.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(this, &Store::shotsChanged, this, [this, id, path, waiting] {
        if (!libraryLoaded())
            return;
        disconnect(*waiting);
        QMetaObject::invokeMethod(this, [this, id, path] { requestEditByID(id, path); }, Qt::QueuedConnection);
    });
    if (libraryLoaded()) {
        m_catalogueVersion = m_db->dataVersion();
        reloadInBackground();
    }
}

void Store::quickLook()
{
    QList<Shot> list = selectedShots();
    if (list.isEmpty())
        list = ordered();
    if (list.isEmpty())
        return;
    const std::optional<qint64> first =
        m_selection.isEmpty() ? std::nullopt : std::optional<qint64>(*m_selection.constBegin());
    withAccess(list, [this, list, first] {
        QList<QUrl> urls;
        int start = 0;
        for (const Shot &shot : list) {
            if (first && shot.id == *first)
                start = int(urls.size());
            urls.append(QUrl::fromLocalFile(shot.path));
        }
        if (m_deps.preview)
            m_deps.preview->show(urls, start);
    });
}

void Store::showSimilar(const Shot &shot)
{
    setQuery(QString());
    m_matchedIDs.reset();
    setSnippets({});
    setFilter(Filter::similar(shot.id));
    setSelection({shot.id});
}
