/*
 * Exercises the desktop services: moving files to the Trash, filling the system clipboard, and
 * starting mail, open and reveal actions. Trash tests build a temporary home and inspect its
 * Trash/files and Trash/info folders directly. moveToTrash answers later through a context object,
 * while moveNow returns its outcome at once. Asynchronous results are awaited with spinUntil,
 * which pumps the Qt event loop. Reveal tests start a private session bus, where a fake file
 * manager service is either registered or left absent to force the folder fallback.
 */
#include "platform/desktop_services.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include "support/temp_home.h"

using namespace desktop;
using testing_support::TempHome;
using testing_support::writeFile;

namespace {

// Runs the event loop until `done` holds or a generous limit passes.
template <typename Pred>
bool spinUntil(Pred done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checks done once more after the loop, so the result reflects the state after the last event
    // batch even when the limit ran out. Each pass processes events for at most 20 ms.
    return done();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which the tests treat as a content
    // mismatch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// --- Trash ---------------------------------------------------------------------

TEST(DesktopTrashTest, FilesGoToTheTrashOfTheDataFolder)
{
    TempHome home;
    const QString a = home.path("Shots/a.png");
    const QString b = home.path("Shots/b c.png");
    ASSERT_TRUE(writeFile(a, "A"));
    ASSERT_TRUE(writeFile(b, "B"));

    QObject context;
    std::optional<TrashOutcome> outcome;
    // The callback captures outcome by reference, so it must fire while this frame lives, which
    // the spinUntil below ensures.
    LinuxTrash().moveToTrash({a, b}, &context, [&](const TrashOutcome &o) { outcome = o; });
    EXPECT_FALSE(outcome) << "the result must arrive later, on the main thread";
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));

    EXPECT_TRUE(outcome->ok()) << outcome->error.toStdString();
    // trashed keeps the order of the input list.
    EXPECT_EQ(outcome->trashed, (QStringList{a, b}));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    const QString trash = home.dataHome() + "/Trash";
    EXPECT_EQ(readAll(trash + "/files/a.png"), "A");
    EXPECT_EQ(readAll(trash + "/files/b c.png"), "B");
    // An info file is named after the trashed file plus .trashinfo.
    const QByteArray info = readAll(trash + "/info/a.png.trashinfo");
    EXPECT_TRUE(info.contains("Path=")) << info.constData();
}

TEST(DesktopTrashTest, AMissingFileIsReportedAndTheOthersStillGo)
{
    TempHome home;
    const QString missing = home.path("Shots/gone.png");
    const QString present = home.path("Shots/here.png");
    const QString alsoMissing = home.path("Shots/gone too.png");
    ASSERT_TRUE(writeFile(present, "x"));

    // moveNow runs synchronously and keeps going after a file fails.
    const TrashOutcome outcome = LinuxTrash::moveNow({missing, present, alsoMissing});
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error.contains("gone.png")) << outcome.error.toStdString();
    EXPECT_EQ(outcome.trashed, QStringList{present});
    EXPECT_FALSE(QFile::exists(present));
    // Every file that stayed is told, not only the first.
    ASSERT_EQ(outcome.failures.size(), 2) << outcome.failures.join('\n').toStdString();
    // error equals the first failure. Each failure message quotes only the file name, not its
    // folder, followed by the system's error text.
    EXPECT_EQ(outcome.failures[0], outcome.error);
    EXPECT_EQ(outcome.failures[1], "“gone too.png” could not be moved to the Trash (No such file or directory)");
}

TEST(DesktopTrashTest, AMoveThatLandsOutsideEveryTrashFailsAndTheFileStays)
{
    // Without a home Trash, Qt answers success with files/<name> in the working
    // folder: that is no Trash, and the file must stay where it was.
    struct Case {
        const char *what;
        std::function<void(const TempHome &)> breakTrash;
        // Read-only permissions don't bind root, so that case is skipped when running as root.
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"Trash is a file", [](const TempHome &home) { ASSERT_TRUE(writeFile(home.dataHome() + "/Trash", "x")); }, false},
        {"data folder read-only", [](const TempHome &home) {
             QDir().mkpath(home.dataHome());
             // The owner can read and list the folder but not write to it, so no Trash folder can
             // be created inside.
             QFile::setPermissions(home.dataHome(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue;
        TempHome home;
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        // The working folder is switched to an empty temporary one, so a stray files/<name> made
        // relative to it can be detected afterwards.
        ASSERT_TRUE(QDir::setCurrent(working.path()));
        const QString path = home.path("Shots/shot.png");
        ASSERT_TRUE(writeFile(path, "pixels"));
        c.breakTrash(home);

        const TrashOutcome outcome = LinuxTrash::moveNow({path});
        // Restored right after the call, before working is removed at the end of the iteration.
        QDir::setCurrent(before);
        // Write permission is given back so the temporary home can be removed. This runs for both
        // cases.
        QFile::setPermissions(home.dataHome(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(outcome.ok());
        EXPECT_TRUE(outcome.trashed.isEmpty());
        EXPECT_TRUE(outcome.error.contains("shot.png")) << outcome.error.toStdString();
        EXPECT_EQ(readAll(path), "pixels");
        // The working folder must still be empty, so nothing was moved into it.
        EXPECT_TRUE(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

TEST(DesktopTrashTest, NamesTooLongForAnInfoFileGoUnderAShorterNameAndComeBackWhole)
{
    TempHome home;
    struct Case {
        const char *name;
        QString fileName;
    };
    // Each name's UTF-8 length is close to 255 bytes, so adding the 10 bytes of .trashinfo would
    // exceed the limit. 251 n's plus .png make 255 bytes, and 125 two-byte é's plus .png make 254.
    // 62 four-byte emoji plus .png make 252. The repeated first name checks that a second
    // shortened name does not clash with the first.
    const Case cases[] = {
        {"ASCII, 255 bytes", QString(251, 'n') + ".png"},
        {"two-byte letters, 254 bytes", QString(125, QChar(0x00e9)) + ".png"},
        {"emoji, 252 bytes", QString::fromUtf8("😀").repeated(62) + ".png"},
        {"twice the same name", QString(251, 'n') + ".png"},
    };
    const QString trash = home.dataHome() + "/Trash";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.path("Shots/" + c.fileName);
        ASSERT_TRUE(writeFile(path, c.name));
        const TrashOutcome outcome = LinuxTrash::moveNow({path});
        ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
        EXPECT_FALSE(QFile::exists(path));

        // The info file that names the original path sits beside a file of the same name.
        QString trashed;
        // The shortened name is unknown. Each info file is therefore searched for the original
        // path, percent-encoded with slashes kept, and its partner in files must hold this case's
        // content.
        for (const QString &info : QDir(trash + "/info").entryList(QDir::Files)) {
            const QByteArray text = readAll(trash + "/info/" + info);
            // chopped(10) strips the 10 characters of .trashinfo to get the trashed file's name.
            if (text.contains("Path=" + QUrl::toPercentEncoding(path, "/") + "\n")
                && readAll(trash + "/files/" + info.chopped(10)) == c.name)
                trashed = info.chopped(10);
        }
        ASSERT_FALSE(trashed.isEmpty());
        EXPECT_TRUE(trashed.endsWith(".png"));
        EXPECT_LE((trashed + ".trashinfo").toUtf8().size(), 255);
        // A cut through the emoji's surrogate pair would leave a lone surrogate, which
        // isValidUtf16 rejects.
        EXPECT_TRUE(trashed.isValidUtf16()) << "no character cut in half";
    }
}

TEST(DesktopTrashTest, OneBatchOfEqualNamesGivesEachFileItsOwnPlaceAndInfo)
{
    // Shots of one name from many folders, more than the numbered names
    // offer, and a link: each file keeps its content and comes back to its
    // own folder; the link goes, not what it points to.
    TempHome home;
    QStringList paths;
    // Fourteen files, all named shot.png, sit in folders 0 to 13, each holding its own index as
    // content.
    for (int i = 0; i < 14; ++i) {
        paths << home.path(QStringLiteral("Shots/%1/shot.png").arg(i));
        ASSERT_TRUE(writeFile(paths.last(), QByteArray::number(i)));
    }
    const QString target = home.path("Kept/target.png");
    ASSERT_TRUE(writeFile(target, "target"));
    const QString link = home.path("Shots/link.png");
    ASSERT_TRUE(QFile::link(target, link));
    paths << link;

    const TrashOutcome outcome = LinuxTrash::moveNow(paths);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.trashed, paths);
    EXPECT_EQ(readAll(target), "target");

    const QString trash = home.dataHome() + "/Trash";
    QHash<QString, QString> trashedAs; // original path → name in the Trash
    for (const QString &info : QDir(trash + "/info").entryList(QDir::Files)) {
        const QByteArray text = readAll(trash + "/info/" + info);
        ASSERT_TRUE(text.startsWith("[Trash Info]\nPath=")) << text.constData();
        // Adding 5 skips past Path= to the encoded value, which runs up to the next newline.
        const qsizetype start = text.indexOf("Path=") + 5;
        const QString original =
            QUrl::fromPercentEncoding(text.mid(start, text.indexOf('\n', start) - start));
        EXPECT_TRUE(text.contains("\nDeletionDate=")) << text.constData();
        trashedAs.insert(original, info.chopped(10));
    }
    // One distinct original per input path means no two inputs shared or overwrote an info file.
    ASSERT_EQ(trashedAs.size(), paths.size());
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(QFile::exists(paths[i]));
        ASSERT_TRUE(trashedAs.contains(paths[i]));
        EXPECT_TRUE(trashedAs[paths[i]].endsWith(".png"));
        EXPECT_EQ(readAll(trash + "/files/" + trashedAs[paths[i]]), QByteArray::number(i));
    }
    const QFileInfo trashedLink(trash + "/files/" + trashedAs.value(link));
    EXPECT_TRUE(trashedLink.isSymLink());
    // exists() follows the link, so isSymLink is checked as well to make sure the link itself is
    // gone.
    EXPECT_FALSE(QFileInfo(link).exists() || QFileInfo(link).isSymLink());
}

TEST(DesktopTrashTest, NothingIsDeliveredToAContextThatIsGone)
{
    TempHome home;
    const QString a = home.path("a.png");
    ASSERT_TRUE(writeFile(a, "A"));
    bool called = false;
    auto context = std::make_unique<QObject>();
    LinuxTrash().moveToTrash({a}, context.get(), [&](const TrashOutcome &) { called = true; });
    // The context is destroyed right after the call, while the move may still be under way.
    context.reset();
    // The file still goes; only the answer has nobody to go to.
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(a); }));
    // A further round of events gives any queued delivery the chance to run before the test
    // concludes that none came.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(called);
}

// --- clipboard -----------------------------------------------------------------

TEST(DesktopClipboardTest, EachKindReplacesTheClipboard)
{
    SystemClipboard clipboard;
    QClipboard *system = QGuiApplication::clipboard();

    // The cells hold & and < >: the HTML form must escape them, while the text form keeps them as
    // they are. The text form joins rows with newlines and cells with tabs.
    clipboard.setTable({{"Name", "Price"}, {"Tea & <milk>", "3.50"}});
    const QMimeData *mime = system->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "Name\tPrice\nTea & <milk>\t3.50");
    EXPECT_TRUE(mime->html().contains("<tr><td>Tea &amp; &lt;milk&gt;</td><td>3.50</td></tr>"))
        << mime->html().toStdString();

    clipboard.setText("plain");
    EXPECT_EQ(system->text(), "plain");
    // Setting text replaces the earlier mime data entirely, so no HTML stays behind.
    EXPECT_FALSE(system->mimeData()->hasHtml());

    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    clipboard.setImage(image);
    EXPECT_EQ(system->image().size(), QSize(4, 3));
    EXPECT_FALSE(system->mimeData()->hasText());

    clipboard.setFile("/tmp/a b.png");
    EXPECT_EQ(system->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.png")});
    // Besides the URL list, the file is offered in the special copied-files format: the word copy,
    // then the URI with the space percent-encoded.
    EXPECT_EQ(system->mimeData()->data("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b.png");
}

TEST(DesktopClipboardTest, TableTextForms)
{
    struct Row { QList<QStringList> rows; QString tsv; };
    const Row rows[] = {
        {{}, ""},
        {{{"a"}}, "a"},
        {{{"a", "b"}, {"c", ""}}, "a\tb\nc\t"},
    };
    // No newline follows the last row, and an empty last cell still leaves its tab.
    for (const Row &row : rows)
        EXPECT_EQ(tableAsTsv(row.rows), row.tsv) << row.tsv.toStdString();
    // An empty table still gives the charset meta tag and an empty table element.
    EXPECT_EQ(tableAsHtml({}), "<meta charset=\"utf-8\"><table></table>");
}

// --- workspace -----------------------------------------------------------------

TEST(DesktopWorkspaceTest, MailStartsTheClientWithAnArgumentListNotAShell)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("args.txt");
    const QString program = dir.filePath("fake-xdg-email");
    // The fake client appends each argument on its own line to the log, so the log shows exactly
    // how the arguments were split.
    ASSERT_TRUE(writeFile(program, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                                       .arg(log).toUtf8()));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The name holds a command substitution and a semicolon. Run through a shell, it would create
    // a file named pwned.
    const QString path = dir.filePath("odd $(touch pwned) ; name.png");
    // The opener is left empty; the second argument names the mail client program.
    LinuxWorkspace workspace({}, program);
    ASSERT_TRUE(workspace.mailAttachment(path));
    // The client runs on its own, so the log is polled until both arguments have been written.
    ASSERT_TRUE(spinUntil([&] { return readAll(log).count('\n') >= 2; }));
    EXPECT_EQ(readAll(log), ("--attach\n" + path + "\n").toUtf8());
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    // The current folder is checked too, since a shell would have run touch there.
    EXPECT_FALSE(QFile::exists("pwned"));

    // A client program that cannot be started makes mailAttachment return false.
    EXPECT_FALSE(LinuxWorkspace({}, dir.filePath("no-such-client")).mailAttachment(path));
}

TEST(DesktopWorkspaceTest, OpenAndShareGoThroughTheOpener)
{
    QList<QUrl> opened;
    LinuxWorkspace workspace([&](const QUrl &url) { opened.append(url); return true; });
    workspace.open(QUrl("https://example.org/"));
    SystemClipboard clipboard;
    // openWithDefault hands the file to the opener as a local URL; copy puts its URL on the
    // clipboard instead.
    share(ShareService::openWithDefault, "/x/y.png", workspace, clipboard);
    share(ShareService::copy, "/x/z.png", workspace, clipboard);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/"), QUrl::fromLocalFile("/x/y.png")}));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile("/x/z.png")});
    EXPECT_EQ(shareServices().size(), 3);
}

namespace {

// A private session bus for one test; ctest runs every test in its own process,
// so the process's session connection is made against this bus.
class PrivateBus {
public:
    PrivateBus()
    {
        // --print-address makes the daemon write its address as the first line of output. --nofork
        // keeps it a child process that kill can stop.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Only a found address replaces DBUS_SESSION_BUS_ADDRESS. On a timeout the address stays
        // empty, which each test checks first.
        if (!m_address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~PrivateBus()
    {
        // Killed and waited for, so no daemon outlives the test.
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Exports ShowItems on the file manager interface and records the URIs it receives, ignoring the
// second argument.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList &uris, const QString &) { shown += uris; }
};

} // namespace

TEST(DesktopWorkspaceTest, RevealAsksTheFileManagerOverDBus)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // A separate named connection plays the service side of the private bus.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "fake-file-manager");
    ASSERT_TRUE(service.isConnected());
    FakeFileManager manager;
    // ExportAllSlots makes the ShowItems slot callable over the bus.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    QList<QUrl> opened;
    LinuxWorkspace workspace([&](const QUrl &url) { opened.append(url); return true; });
    workspace.reveal("/shots/a b.png");
    ASSERT_TRUE(spinUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{"file:///shots/a%20b.png"});
    // Further events are run so that a late fallback to the opener would show up. With the service
    // present, nothing must be opened.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(opened.isEmpty());
    // The named connection is dropped before the bus daemon is killed at the end of the scope.
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

TEST(DesktopWorkspaceTest, RevealOpensTheFolderWithoutAFileManagerService)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QList<QUrl> opened;
    LinuxWorkspace workspace([&](const QUrl &url) { opened.append(url); return true; });
    workspace.reveal("/shots/2025/a.png");
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    // Without a FileManager1 service, reveal opens the file's parent folder: /shots/2025/a.png
    // gives /shots/2025.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/shots/2025")});
}

#include "desktop_services_test.moc"
