// Taking screenshots and recordings with the screenshot tool: naming and
// placing the file, running the tool, and presenting what it wrote.
#include "store/store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <system_error>

#include <signal.h>

#include "core/app_identity.h"
#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/folder_watcher.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "core/texts.h"
#include "store/new_shot.h"

namespace {

constexpr char toolName[] = "lumbrix-screencapture";
// X11 unmaps windows asynchronously: without this pause a full-screen grab
// can still show the windows just hidden.
constexpr int unmapSettleMs = 150;
// A recording interrupted at quit needs a moment to write its index.
constexpr int recordingQuitWaitMs = 5000;

QString captureBaseName(CaptureMode mode, const QDateTime &now)
{
    const QString kind = capture_mode::isRecording(mode) ? QStringLiteral("Recording") : QStringLiteral("Screenshot");
    return kind + QLatin1Char(' ') + now.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

// The file the tool says it wrote (the last line of its standard output).
// Only a regular file beside the one asked for counts: the tool moves a
// capture to the next free name when the name is taken, never elsewhere.
QString reportedCapture(const QByteArray &output, const QString &requested)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    if (lines.isEmpty() || lines.constLast().isEmpty())
        return {};
    const QString written = QFile::decodeName(lines.constLast());
    const QFileInfo info(written);
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile()
        || info.absolutePath() != QFileInfo(requested).absolutePath())
        return {};
    return written;
}

// The tool's last complaint, without its name, for the status line.
QString toolError(const QByteArray &errors)
{
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    QString last = QString::fromUtf8(lines.constLast()).trimmed();
    const QString prefix = QLatin1String(toolName) + QLatin1String(": ");
    if (last.startsWith(prefix))
        last = last.mid(prefix.size());
    constexpr int maxLength = 200;
    return last.left(maxLength);
}

} // namespace

void Store::capture(CaptureMode mode, bool dismissPanel)
{
    if (m_captureBusy)
        return;
    setCaptureBusy(true);
    const CaptureDestination destination = m_settings->captureDestination();
    int delayMs = std::max(0, m_settings->captureDelay()) * 1000;
    if (dismissPanel && m_deps.applicationWindows) {
        m_deps.applicationWindows->hide();
        delayMs = std::max(delayMs, unmapSettleMs);
    }
    m_captureTask = MainThreadTask::start(this, delayMs, [this, mode, destination, dismissPanel] {
        // Sampled after the delay: the user may bring another window forward meanwhile.
        const AppAttribution app = currentCaptureApplication();
        QString error;
        const std::optional<QString> path = makeCaptureURL(mode, destination, &error);
        if (!path) {
            setFailureStatus(QStringLiteral("Capture failed: ") + error);
            setCaptureBusy(false);
            unhideAfterCapture(dismissPanel);
            return;
        }
        runCapture(mode, *path, app, dismissPanel);
    });
}

AppAttribution Store::currentCaptureApplication() const
{
    const AppAttribution none{QStringLiteral(""), QStringLiteral("")};
    if (!m_tracker)
        return none;
    const AppAttribution app = m_tracker->appForCaptureAt(now());
    if (app.name.isEmpty())
        return none;
    const QString ours = app_identity::bundleIdentifier();
    if (app.bundleID == ours || app.bundleID == ours + QLatin1String(app_identity::menuBarSuffix))
        return none;
    return app;
}

std::optional<QString> Store::makeCaptureURL(CaptureMode mode, CaptureDestination destination, QString *error) const
{
    const bool recording = capture_mode::isRecording(mode);
    const QString base = captureBaseName(mode, dateTimeOf(now()));
    const QString extension = recording ? QStringLiteral(".mov") : QStringLiteral(".png");

    QString folder;
    if (destination == CaptureDestination::inbox) {
        const QStringList sources = m_settings->sourceURLs();
        folder = sources.isEmpty() ? Settings::systemScreenshotFolder() : sources.first();
    } else if (recording) {
        folder = QDir(m_settings->libraryRoot()).filePath(QStringLiteral("Recordings"));
    } else {
        folder = QFileInfo(m_settings->libraryLocation(dateTimeOf(now()), base + extension)).path();
    }

    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), code);
    if (code || !QFileInfo(folder).isDir()) {
        const QString reason = code ? QString::fromStdString(code.message()) : QStringLiteral("Not a directory");
        *error = QStringLiteral("The folder “%1” could not be created (%2).").arg(folder, reason);
        return std::nullopt;
    }
    return shot_file::uniqueURL(QDir(folder).filePath(base + extension));
}

void Store::runCapture(CaptureMode mode, const QString &path, const AppAttribution &app, bool dismissPanel)
{
    // Started by its absolute path with an argument vector: no search path and
    // no shell ever sees the file name.
    const QString tool = m_deps.captureTool.isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(toolName))
        : m_deps.captureTool;
    auto *process = new QProcess(this);
    process->setProgram(tool);
    process->setArguments(capture_mode::arguments(mode) + QStringList{QStringLiteral("-d"), path});
    process->setStandardInputFile(QProcess::nullDevice());
    // Standard output says where the capture went, standard error why it failed.
    process->setProcessChannelMode(QProcess::SeparateChannels);

    // Every end of the tool, a crash included, ends the busy state.
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, mode, path, app, dismissPanel](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const bool failed = status == QProcess::CrashExit || exitCode != 0;
                         const QByteArray errors = process->readAllStandardError();
                         if (!errors.isEmpty())
                             qWarning("%s", errors.trimmed().constData());
                         // A file is only ours when the tool says it wrote it and succeeded.
                         const QString written
                             = failed ? QString() : reportedCapture(process->readAllStandardOutput(), path);
                         QString error = failed ? toolError(errors) : QString();
                         if (failed && status == QProcess::CrashExit)
                             error = QStringLiteral("the screenshot tool stopped unexpectedly");
                         captureEnded(mode, written, error, app, dismissPanel, failed);
                     });

    // The capture is catalogued when the tool ends: its file appearing must
    // not wake the watcher into a scan of the whole library.
    FolderWatcher::noteOwnChange(path);
    process->start();
    if (!process->waitForStarted(-1)) {
        const QString error = process->errorString();
        process->disconnect(this);
        process->deleteLater();
        setCaptureBusy(false);
        setFailureStatus(QStringLiteral("Capture failed: ") + error);
        unhideAfterCapture(dismissPanel);
        return;
    }
    if (capture_mode::isRecording(mode)) {
        m_recordingProcess = process;
        setRecording(true);
        setStatus(texts::recordingUnderway());
    }
}

void Store::captureEnded(CaptureMode mode, const QString &path, const QString &error, const AppAttribution &app,
                         bool dismissPanel, bool failed)
{
    setRecording(false);
    m_recordingProcess = nullptr;
    // After the shot is on the shelf: showing the windows again lays out and
    // paints all of them, which the user is not waiting for. The capture is
    // busy until then, its row written included.
    const auto ended = [this, dismissPanel] {
        setCaptureBusy(false);
        unhideAfterCapture(dismissPanel);
    };

    if (failed) {
        setFailureStatus(error.isEmpty() ? QStringLiteral("Capture failed; check screen recording permission")
                                         : QStringLiteral("Capture failed: ") + error);
    } else if (path.isEmpty()) {
        setStatus(QStringLiteral("Capture cancelled"));
    } else if (capture_mode::isRecording(mode)) {
        setLastRecordingURL(QUrl::fromLocalFile(path));
        setStatus(QStringLiteral("Recording saved to ") + QFileInfo(path).dir().dirName());
    } else {
        presentFreshCapture(path, app, ended);
        return;
    }
    ended();
}

void Store::presentFreshCapture(const QString &path, const AppAttribution &app, std::function<void()> then)
{
    const QString root = m_settings->libraryRoot();
    Shot shot = new_shot::describe(path, !root.isEmpty() && path.startsWith(root + QLatin1Char('/')), now());
    shot.appName = app.name;
    shot.bundleID = app.bundleID;
    shot.appAttributionTrusted = !app.name.isEmpty();

    // The commit waits for the disk: on the writing worker, with the row read
    // back there, so that the main thread neither writes nor reads the catalogue.
    auto written = std::make_shared<std::optional<Shot>>();
    writeInBackground(
        [shot, app, written](Database &db) {
            const qint64 id = db.insert(shot);
            if (id == 0)
                return;
            // A scan may have catalogued the file first, under the attribution it guessed.
            if (!app.name.isEmpty())
                db.setApp(id, app.name, app.bundleID, true);
            *written = db.shot(id);
        },
        [this, path, app, written, then = std::move(then)] {
            if (!*written) {
                setFailureStatus(QStringLiteral("Captured, but Lumbrix could not add it to the catalogue"));
                then();
                return;
            }
            const Shot &shot = **written;
            const qint64 id = shot.id;
            // The row joins the published library from a worker; the shelf does not
            // wait for it. The selection moves to the shot once it is there.
            publishRows({}, {shot});
            whenPublished(id, [this, id] { setSelection({id}); });

            m_lastCapturedPath = path;
            setLastCapturedID(id);
            if (m_deps.shelf)
                m_deps.shelf->show(*this, shot);
            setStatus(app.name.isEmpty() ? QStringLiteral("Captured") : QStringLiteral("Captured from ") + app.name);
            // The shelf shows the image once its text has been checked: no backlog goes first.
            recognizeFirst(shot);
            then();
            // For the next start and the other process; the file is written
            // off this thread, which does not wait for the disk.
            m_suite->setValueInBackground(QStringLiteral("lastCapturedID"), id);
            m_suite->setValueInBackground(QStringLiteral("lastCapturedPath"), path);
            refreshAfterCapture();
        });
}

void Store::unhideAfterCapture(bool dismissPanel)
{
    if (dismissPanel && m_deps.applicationWindows)
        m_deps.applicationWindows->unhide();
}

void Store::stopRecording()
{
    // SIGINT, not QProcess::terminate's SIGTERM: the tool finishes the movie on an interrupt.
    if (m_recordingProcess && m_recordingProcess->processId() > 0)
        ::kill(pid_t(m_recordingProcess->processId()), SIGINT);
}

void Store::finishRecordingAtQuit()
{
    QProcess *process = m_recordingProcess;
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->disconnect(this);
    ::kill(pid_t(process->processId()), SIGINT);
    if (process->waitForFinished(recordingQuitWaitMs)) {
        // No signals from a store being destroyed: only the other process and
        // the next start need to learn of the movie.
        const QString path = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
            ? reportedCapture(process->readAllStandardOutput(), process->arguments().constLast())
            : QString();
        if (!path.isEmpty())
            m_suite->setValue(QStringLiteral("lastRecordingPath"), path);
        return;
    }
    // Destroying a QProcess kills its child, which would leave a movie without
    // its index: let the tool finish on its own instead.
    qWarning("Lumbrix: the recording is still being written; leaving it to finish");
    process->setParent(nullptr);
    m_recordingProcess = nullptr;
}

void Store::revealLastRecording()
{
    if (m_lastRecordingURL)
        revealFile(m_lastRecordingURL->toLocalFile());
}

void Store::revealFile(const QString &path)
{
    if (m_deps.workspace)
        m_deps.workspace->reveal(path);
}

std::optional<Shot> Store::lastCapturedShot() const
{
    if (!m_lastCapturedID || m_lastCapturedPath.isEmpty())
        return std::nullopt;
    // The row, not the published library: the capture's row may not be
    // published yet, and one row is found without a walk of the library.
    std::optional<Shot> shot = m_db->shot(*m_lastCapturedID);
    if (!shot || shot->path != m_lastCapturedPath)
        return std::nullopt;
    return shot;
}

void Store::undoLastCapture()
{
    const std::optional<Shot> shot = lastCapturedShot();
    if (!shot)
        return;
    // Forgotten before the file moves, so a failed move leaves no undo behind.
    setLastCapturedID(std::nullopt);
    m_lastCapturedPath.clear();
    m_suite->removeInBackground(QStringLiteral("lastCapturedID"));
    m_suite->removeInBackground(QStringLiteral("lastCapturedPath"));
    trash({*shot});
}
