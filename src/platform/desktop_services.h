// The desktop around the program: the Trash, the clipboard, the default
// applications, the file manager and e-mail. Each is a small interface so that
// the store can run against fakes in tests; the Linux implementations follow.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

namespace desktop {

struct TrashOutcome {
    // Paths that reached the Trash, in the order given.
    QStringList trashed;
    // Why the first file that did not reach the Trash stayed; empty when all went.
    QString error;
    // Why each file that did not reach the Trash stayed, in the order given
    // (`error` is the first of them).
    QStringList failures;

    bool ok() const { return error.isEmpty(); }
    bool operator==(const TrashOutcome &) const = default;
};

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the files to the Trash off the calling thread, trying every one, and
    // then calls `done` on the main thread, unless `context` is gone by then.
    virtual void moveToTrash(const QStringList &paths, QObject *context,
                             std::function<void(const TrashOutcome &)> done) = 0;
    // The same moves on the calling thread, for a caller that has to know
    // where each file is before it goes on (a worker that a quit waits for).
    virtual TrashOutcome moveHere(const QStringList &paths) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Each call replaces whatever the clipboard held.
    virtual void setText(const QString &text) = 0;
    virtual void setImage(const QImage &image) = 0;
    // Rows of cells: tab-separated text for editors, an HTML table for spreadsheets.
    virtual void setTable(const QList<QStringList> &rows) = 0;
    // The file itself, as file managers paste it.
    virtual void setFile(const QString &path) = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // A file with its default application, a web address in the browser.
    virtual void open(const QUrl &url) = 0;
    // Shows the file selected in the file manager, else opens its folder.
    virtual void reveal(const QString &path) = 0;
    // A new e-mail message with the file attached; false when no mail client could be started.
    virtual bool mailAttachment(const QString &path) = 0;
};

// What Linux offers in place of a system sharing picker.
enum class ShareService { email, copy, openWithDefault };

QList<ShareService> shareServices();
QString shareTitle(ShareService service);
void share(ShareService service, const QString &path, Workspace &workspace, Clipboard &clipboard);

// Shows the sharing choices for a file near the active window. Lives with the
// windows; the store calls it once the privacy gate lets the file out.
class SharePicker {
public:
    using Report = std::function<void(const QString &status)>;
    virtual ~SharePicker() = default;
    // False when there is no window to show the choices in. `report` hears
    // what became of the choice, for the status line.
    virtual bool pick(const QString &path, Report report) = 0;
};

// --- Linux implementations --------------------------------------------------

// The freedesktop Trash of QFile::moveToTrash ($XDG_DATA_HOME/Trash, or the
// .Trash-<uid> folder of another volume).
class LinuxTrash : public Trash {
public:
    void moveToTrash(const QStringList &paths, QObject *context,
                     std::function<void(const TrashOutcome &)> done) override;
    TrashOutcome moveHere(const QStringList &paths) override { return moveNow(paths); }
    // The same work on the calling thread.
    static TrashOutcome moveNow(const QStringList &paths);
};

class SystemClipboard : public Clipboard {
public:
    void setText(const QString &text) override;
    void setImage(const QImage &image) override;
    void setTable(const QList<QStringList> &rows) override;
    void setFile(const QString &path) override;
};

class LinuxWorkspace : public Workspace {
public:
    using Opener = std::function<bool(const QUrl &)>;
    // `opener` defaults to QDesktopServices::openUrl; `mailProgram` to xdg-email on the PATH.
    explicit LinuxWorkspace(Opener opener = {}, QString mailProgram = {});

    void open(const QUrl &url) override;
    // org.freedesktop.FileManager1.ShowItems on the session bus; the folder
    // is opened instead when there is no bus or the call fails.
    void reveal(const QString &path) override;
    // xdg-email --attach <path>, started with an argument list.
    bool mailAttachment(const QString &path) override;

private:
    Opener m_opener;
    QString m_mailProgram;
};

// Tab-separated text and the HTML table of the same rows.
QString tableAsTsv(const QList<QStringList> &rows);
QString tableAsHtml(const QList<QStringList> &rows);

// The services of a real session, for the store of the running program.
struct Services {
    std::shared_ptr<Trash> trash;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Workspace> workspace;
    // Set by the windows once they exist; absent in headless runs.
    std::shared_ptr<SharePicker> sharePicker;
};

Services linuxServices();

} // namespace desktop
