// Start-up of the store: defaults, owned helpers, role, catalogue, the
// resign-active observer, the first reload and the long-running work.
#include "store/store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/app_identity.h"
#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"

namespace {

constexpr int pollIntervalMs = 2000;

[[noreturn]] void exitWithStartupError(const LumbrixError &error)
{
    std::fprintf(stderr, "Lumbrix: %s\n", qPrintable(error.message));
    std::fflush(nullptr);
    // Workers may still be reading the catalogue (the first read runs beside
    // the check): the statics they use must not be destroyed under them.
    std::_Exit(1);
}

} // namespace

StoreStartupError::StoreStartupError(const LumbrixError &error)
    : std::runtime_error(error.message.toStdString()), error(error)
{
}

Store::Store(StoreDependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    m_suite = m_deps.suite ? m_deps.suite : &app_identity::defaults();

    // 1-2: fields in declaration order; the owned helpers among them.
    readInitialDefaults();
    m_settings = std::make_unique<Settings>(*m_suite);
    // The processes with a window: a switch flipped there must not wait for the disk.
    m_settings->setWritesInBackground(m_deps.scanInBackground);
    if (m_deps.makeTracker)
        m_tracker = m_deps.makeTracker();
    if (m_deps.makeHotkeys)
        m_hotkeys = m_deps.makeHotkeys();
    followRecognitionSwitch();

    // 3: the role.
    m_isBackgroundWorker = m_deps.isMenuBarHelper.value_or(app_identity::isMenuBarHelper());
    m_headlinesOnly = m_isBackgroundWorker;
    m_editsElsewhere = m_isBackgroundWorker;
    if (!m_isBackgroundWorker)
        m_isBackgroundWorker = m_deps.arguments.contains(QStringLiteral("--scan"));

    // 4-8.
    openCatalogue();
    observeResignActive();
    forgetMissingRecording();
    if (!m_catalogueChecked) {
        // The workers start at the first turn of the event loop, so that
        // nothing of the catalogue is touched, not even from a worker, before
        // the window had its chance to show.
        m_building = true;
        QTimer::singleShot(0, this, &Store::openAndLoadInBackground);
    } else {
        reload();
        m_catalogueVersion = m_db->dataVersion();
    }

    // 9-10.
    if (m_isBackgroundWorker)
        startBackgroundWork();
    startPollLoop();
}

Store::~Store()
{
    // Copies not started yet could no longer reach the clipboard; the one under way is waited
    // for as its thread goes with the store.
    if (m_imageCopies)
        m_imageCopies->clear();
    finishRecordingAtQuit();
    // The suite may outlive the store (the process's own suite lives until
    // exit): what the store wrote in the background is in the file now.
    m_suite->waitForWrites();
}

std::unique_ptr<Store> Store::createOrExit(StoreDependencies dependencies)
{
    try {
        return std::make_unique<Store>(std::move(dependencies));
    } catch (const StoreStartupError &failure) {
        exitWithStartupError(failure.error);
    }
}

void Store::readInitialDefaults()
{
    const QVariant captured = m_suite->value(QStringLiteral("lastCapturedID"));
    if (defaults_value::isNumber(captured))
        m_lastCapturedID = defaults_value::asInteger(captured);
    else
        m_lastCapturedID.reset();
    m_lastCapturedPath = defaults_value::asText(m_suite->value(QStringLiteral("lastCapturedPath"))).value_or(QString());

    if (const auto path = defaults_value::asText(m_suite->value(QStringLiteral("lastRecordingPath"))))
        m_lastRecordingURL = QUrl::fromLocalFile(*path);

    m_showMenuBar = defaults_value::asBool(m_suite->value(QStringLiteral("showMenuBar"))).value_or(true);
}

void Store::openCatalogue()
{
    const QString path = m_deps.cataloguePath.isEmpty() ? Database::defaultPath() : m_deps.cataloguePath;
    m_cataloguePath = path;
    // A window shows before the catalogue is touched at all: the file is
    // opened, checked and read on workers, and until then the store reads an
    // empty catalogue that cannot be written to.
    if (m_deps.loadInBackground) {
        m_db = Database::openEmpty();
        m_catalogueChecked = !m_db;
        if (m_db) {
            m_catalogueVersion = m_db->dataVersion();
            return;
        }
    }
    LumbrixError error;
    m_db = Database::open(path, &error);
    if (!m_db) {
        if (error.message.isEmpty())
            error = {QStringLiteral("Lumbrix"), 1, QStringLiteral("Cannot open database at ") + path};
        throw StoreStartupError(error);
    }
}

void Store::openAndLoadInBackground()
{
    // The check of the whole file and the first read of the library take
    // about as long each, and both grow with the library: they run side by
    // side. The library read is published as soon as it is there, through a
    // connection that cannot write; nothing is written before the check
    // passed, and a catalogue that fails it ends the process.
    m_building = true;
    struct Opened {
        std::shared_ptr<Database> db;
        LumbrixError error;
    };
    runInBackground(
        this, QThreadPool::globalInstance(),
        [path = m_cataloguePath] {
            Opened opened;
            opened.db = Database::open(path, &opened.error);
            return opened;
        },
        [this](const Opened &opened) {
            // As a catalogue that cannot be opened ends the process during
            // the store's creation; the window shown meanwhile goes with it.
            if (!opened.db)
                exitWithStartupError(opened.error);
            catalogueChecked(opened.db);
        });

    struct Read {
        std::shared_ptr<Database> reader;
        qint32 version = 0;
        std::shared_ptr<LibrarySnapshot> library;
        Ahead ahead;
    };
    runInBackground(
        this, QThreadPool::globalInstance(),
        [path = m_cataloguePath, protection = protection(), view = view(), now = now(), before = selectionBefore(),
         texts = m_headlinesOnly ? Database::Texts::headline : Database::Texts::whole] {
            Read read;
            // A catalogue not made yet is read once the check made it.
            if (!QFileInfo::exists(path))
                return read;
            read.reader = Database::openReader(path);
            // A file the check is making right now (a first start) or has yet
            // to bring up to date: it is read once the check is done.
            if (!read.reader || !read.reader->readsShots())
                return read;
            // Read no later than the library: a commit of the other process
            // after it makes the library be read again.
            read.version = read.reader->dataVersion();
            // The groups and collections test every shot's text: they follow
            // in a second step, after the shots are on screen. The texts are
            // read on every core but two: one for the check running beside
            // the read, one for the window, which paints meanwhile and, left
            // to compete with the readers for the cores, misses its frames.
            const int helpers = std::max(0, QThread::idealThreadCount() - 3);
            read.library = LibrarySnapshot::build(read.reader->allShotsSideBySide(path, helpers, texts), nullptr,
                                                  protection, LibrarySnapshot::Grouping::later);
            read.library->sections(view, now);
            read.ahead = workAhead(*read.library, view, now, before);
            return read;
        },
        [this](Read read) {
            m_building = false;
            if (read.library) {
                if (!m_catalogueChecked) {
                    // Until the check passed, this is the connection the store reads through.
                    m_db = read.reader;
                    m_catalogueVersion = read.version;
                    m_firstReader = true;
                } else if (read.reader->dataVersion() != read.version) {
                    m_buildAgain = true; // written after the read (the check's own upgrades included)
                } else if (!m_reader) {
                    m_reader = read.reader;
                }
                // A reload published first (a rescan) holds the newer library.
                if (m_publications > 0) {
                    m_buildAgain = true;
                    (void)QtConcurrent::run([library = std::move(read.library)]() mutable { library.reset(); });
                } else {
                    m_reloadedAt = m_catalogueChecked && !m_buildAgain ? catalogueMark() : CatalogueMark{read.version, 0};
                    publish(std::move(read.library), std::move(read.ahead));
                }
            } else if (m_catalogueChecked) {
                m_buildAgain = true;
            }
            if (std::exchange(m_buildAgain, false))
                reloadInBackground();
        });
}

void Store::catalogueChecked(std::shared_ptr<Database> db)
{
    // What the first read published is still the catalogue unless someone
    // (the check's own upgrades, the other process) committed since.
    bool current = false;
    if (std::exchange(m_firstReader, false)) {
        current = m_db->dataVersion() == m_catalogueVersion;
        if (!m_reader && !m_building)
            m_reader = m_db;
    }
    m_db = std::move(db);
    m_catalogueChecked = true;
    m_catalogueVersion = m_db->dataVersion();
    if (current) {
        m_reloadedAt = catalogueMark();
    } else if (libraryLoaded()) {
        m_reloadedAt = CatalogueMark{};
        reloadInBackground();
    }
    // The first read failed or found no file: it is read now, through the
    // file the check made.
    if (!libraryLoaded() && !m_building)
        reloadInBackground();
    // Writes asked for meanwhile wait for the check.
    for (auto &write : std::exchange(m_writesBeforeCheck, {}))
        write();
}

void Store::observeResignActive()
{
    // The connection's context is the store, so it ends with the store.
    auto resigned = [this] {
        QMetaObject::invokeMethod(this, &Store::resignedActive, Qt::QueuedConnection);
    };
    if (m_deps.observeResignActive) {
        m_privacyObserver = m_deps.observeResignActive(this, resigned);
    } else if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_privacyObserver = connect(app, &QGuiApplication::applicationStateChanged, this,
                                    [resigned](Qt::ApplicationState state) {
                                        if (state != Qt::ApplicationActive)
                                            resigned();
                                    });
    }
}

void Store::forgetMissingRecording()
{
    if (m_lastRecordingURL && !QFileInfo::exists(m_lastRecordingURL->toLocalFile()))
        setLastRecordingURL(std::nullopt);
}

void Store::startBackgroundWork()
{
    if (m_deps.makeWatcher) {
        QPointer<Store> self(this);
        m_watcher = m_deps.makeWatcher([self] {
            if (self)
                QMetaObject::invokeMethod(self, &Store::scheduleRescan, Qt::QueuedConnection);
        });
    }
    restartWatching();
    scanNow();
    rescanSensitive();
    applyHotkeySetting();
}

void Store::startPollLoop()
{
    // The timer belongs to the store: once the store is gone the loop is too.
    m_syncTask = MainThreadTask::start(this, pollIntervalMs, [this] {
        pollOnce();
        if (m_syncTask)
            m_syncTask->restart(pollIntervalMs);
    });
}

TimeStamp Store::now() const
{
    return m_deps.now ? m_deps.now() : nowTimeStamp();
}

bool Store::applicationIsActive() const
{
    if (m_deps.isApplicationActive)
        return m_deps.isApplicationActive();
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    return false;
}
