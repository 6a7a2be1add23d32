/*
 * Linux versions of the desktop interfaces. share picks the workspace or the clipboard by service.
 * The Trash tries the home Trash helper first, then falls back to QFile::moveToTrash and checks
 * where Qt actually put each file. The clipboard and the workspace wrap Qt's clipboard, D-Bus and
 * process calls. LinuxTrash::moveToTrash runs moveNow on the global thread pool and posts the
 * outcome back through the application object, and reveal falls back to the opener when the file
 * manager cannot be reached.
 */
#include "platform/desktop_services.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>

#include <unistd.h>

#include "platform/home_trash.h"

namespace desktop {

namespace {

QString fileUrlText(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

void openFolderOf(const QString &path, const LinuxWorkspace::Opener &opener)
{
    // Opens the folder that holds the file, not the file itself: for "/home/u/a.txt" the opener
    // gets "/home/u".
    opener(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

// --- sharing -----------------------------------------------------------------

QList<ShareService> shareServices()
{
    return {ShareService::email, ShareService::copy, ShareService::openWithDefault};
}

QString shareTitle(ShareService service)
{
    switch (service) {
    case ShareService::email:
        return QStringLiteral("Email");
    case ShareService::copy:
        return QStringLiteral("Copy");
    case ShareService::openWithDefault:
        return QStringLiteral("Open with Default Application");
    }
    // Reached only for a value outside the enum.
    return {};
}

void share(ShareService service, const QString &path, Workspace &workspace, Clipboard &clipboard)
{
    switch (service) {
    case ShareService::email:
        workspace.mailAttachment(path);
        break;
    case ShareService::copy:
        clipboard.setFile(path);
        break;
    case ShareService::openWithDefault:
        workspace.open(QUrl::fromLocalFile(path));
        break;
    }
}

// --- Trash -------------------------------------------------------------------

namespace {

QString canonical(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, such as a home Trash not yet
    // made; the cleaned absolute path keeps such paths comparable.
    const QString made = QFileInfo(path).canonicalFilePath();
    return made.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : made;
}

// Whether `landed` is a file in the "files" folder of a Trash of the freedesktop
// Trash specification: the home Trash, or a volume's .Trash-$uid or .Trash/$uid.
// Qt answers success with a path in the working folder when the home Trash
// cannot be made; such a path is no Trash at all.
bool inTrashFolder(const QString &landed)
{
    const QFileInfo file(landed);
    // A moved dangling symlink has no existing target but is still there, hence the isSymLink
    // test.
    if (!file.isAbsolute() || (!file.exists() && !file.isSymLink()))
        return false;
    const QFileInfo files(file.absolutePath());
    if (files.fileName() != QStringLiteral("files"))
        return false;
    // Paths that pass: ".../Trash/files/a" under the home data folder, and, for uid 1000,
    // "/mnt/d/.Trash-1000/files/a" and "/mnt/d/.Trash/1000/files/a".
    const QString trash = canonical(files.absolutePath());
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    if (trash == canonical(home))
        return true;
    const QString uid = QString::number(::getuid());
    const QFileInfo trashInfo(trash);
    if (trashInfo.fileName() == QStringLiteral(".Trash-") + uid)
        return true;
    return trashInfo.fileName() == uid && QFileInfo(trashInfo.absolutePath()).fileName() == QStringLiteral(".Trash");
}

// Puts a file Qt moved somewhere that is no Trash back where it was, with the
// info file it wrote beside it removed. Empty on success, else where it is.
QString putBack(const QString &landed, const QString &original)
{
    const QFileInfo file(landed);
    // root is the folder above "files", where Qt also keeps "info"; the info file's name is the
    // landed name plus ".trashinfo".
    const QString root = QFileInfo(file.absolutePath()).absolutePath();
    QFile::remove(root + QStringLiteral("/info/") + file.fileName() + QStringLiteral(".trashinfo"));
    // When the rename fails the file stays where Qt left it, and that path is returned for the
    // message.
    if (::rename(QFile::encodeName(landed).constData(), QFile::encodeName(original).constData()) != 0)
        return landed;
    // The folders Qt made for it go too, when nothing else is in them.
    QDir(root).rmdir(QStringLiteral("files"));
    QDir(root).rmdir(QStringLiteral("info"));
    return {};
}

} // namespace

TrashOutcome LinuxTrash::moveNow(const QStringList &paths)
{
    TrashOutcome outcome;
    // The first failure becomes `error`, and every failure, in order, goes to `failures`.
    const auto fail = [&outcome](const QString &why) {
        if (outcome.error.isEmpty())
            outcome.error = why;
        outcome.failures.append(why);
    };
    // Each path goes to the home Trash helper first; any result other than moved or failed falls
    // through to Qt below.
    const home_trash::Batch home;
    for (const QString &path : paths) {
        const home_trash::Result result = home.move(path);
        if (result.kind == home_trash::Result::moved) {
            outcome.trashed.append(path);
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        // Qt retries other names for ever when the info file's name is too long.
        const bool tooLong = name.toUtf8().size() > home_trash::longestPlainName;
        if (result.kind == home_trash::Result::failed || tooLong) {
            const QString why = result.kind == home_trash::Result::failed ? result.reason
                                                                          : QStringLiteral("File name too long");
            fail(QStringLiteral("“%1” could not be moved to the Trash (%2)").arg(name, why));
            continue;
        }
        QFile file(path);
        if (file.moveToTrash()) {
            // After the move, file.fileName() names where Qt put the file, and it counts as
            // trashed only if it lies in a Trash folder.
            const QString landed = QFileInfo(file.fileName()).absoluteFilePath();
            if (inTrashFolder(landed)) {
                outcome.trashed.append(path);
                continue;
            }
            // An empty strayAt means the file is back at its old path, so only the missing Trash
            // folder is reported.
            const QString strayAt = putBack(landed, path);
            fail(strayAt.isEmpty()
                     ? QStringLiteral("“%1” could not be moved to the Trash (the Trash folder cannot be made)").arg(name)
                     : QStringLiteral("“%1” could not be moved to the Trash; it is now at %2").arg(name, strayAt));
            continue;
        }
        // A path that had already gone is reported as missing, whatever Qt's error text says.
        const QString reason = QFile::exists(path) ? file.errorString() : QStringLiteral("No such file or directory");
        fail(QStringLiteral("“%1” could not be moved to the Trash (%2)").arg(name, reason));
    }
    return outcome;
}

void LinuxTrash::moveToTrash(const QStringList &paths, QObject *context,
                             std::function<void(const TrashOutcome &)> done)
{
    // The QPointer turns null once context is destroyed, so done is skipped for a context that
    // went away in the meantime.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([paths, guard, done = std::move(done)] {
        // moveNow runs on a pool thread; paths and done are captured by value into the task.
        TrashOutcome outcome = moveNow(paths);
        // Posted to the application object, which outlives every context; the
        // guard is read only there, on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, outcome = std::move(outcome)]() mutable {
                if (guard)
                    done(outcome);
                // The paths of a whole library take longer than a frame to
                // free: a worker lets go of them.
                constexpr qsizetype manyPaths = 1000;
                if (outcome.trashed.size() > manyPaths)
                    QThreadPool::globalInstance()->start([trashed = std::move(outcome.trashed)] {});
            },
            Qt::QueuedConnection);
    });
}

// --- clipboard ---------------------------------------------------------------

QString tableAsTsv(const QList<QStringList> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList &row : rows)
        lines.append(row.join(QLatin1Char('\t')));
    return lines.join(QLatin1Char('\n'));
}

QString tableAsHtml(const QList<QStringList> &rows)
{
    QString html = QStringLiteral("<meta charset=\"utf-8\"><table>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

void SystemClipboard::setText(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void SystemClipboard::setImage(const QImage &image)
{
    auto *mime = new QMimeData;
    mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
}

void SystemClipboard::setTable(const QList<QStringList> &rows)
{
    auto *mime = new QMimeData;
    mime->setText(tableAsTsv(rows));
    // Putting both forms in one QMimeData lets each paste target take the one it reads.
    mime->setHtml(tableAsHtml(rows));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void SystemClipboard::setFile(const QString &path)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    // GNOME-family file managers paste files only from this form.
    mime->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArray("copy\n") + fileUrlText(path).toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
}

// --- workspace ---------------------------------------------------------------

LinuxWorkspace::LinuxWorkspace(Opener opener, QString mailProgram)
    : m_opener(opener ? std::move(opener) : Opener([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
    , m_mailProgram(mailProgram.isEmpty() ? QStringLiteral("xdg-email") : std::move(mailProgram))
{
}

void LinuxWorkspace::open(const QUrl &url)
{
    m_opener(url);
}

void LinuxWorkspace::reveal(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(path, m_opener);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URIs to select and a startup id, left empty here.
    call << QStringList{fileUrlText(path)} << QString();
    // Parented to the application, the watcher outlives this workspace; the lambda keeps its own
    // copy of the opener for the same reason and deletes the watcher once the reply arrives.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, opener = m_opener](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             openFolderOf(path, opener);
                         finished->deleteLater();
                     });
}

bool LinuxWorkspace::mailAttachment(const QString &path)
{
    // findExecutable searches PATH; an empty result means there is no mail program, so the method
    // returns false without starting anything.
    const QString program = QStandardPaths::findExecutable(m_mailProgram);
    if (program.isEmpty())
        return false;
    // The arguments go as a list rather than through a shell, so a path with spaces stays one
    // argument; the result is true only if the process started.
    return QProcess::startDetached(program, {QStringLiteral("--attach"), path});
}

Services linuxServices()
{
    // Each call makes fresh instances, and the workspace gets the default opener and xdg-email.
    return Services{std::make_shared<LinuxTrash>(), std::make_shared<SystemClipboard>(),
                    std::make_shared<LinuxWorkspace>(), nullptr};
}

} // namespace desktop
