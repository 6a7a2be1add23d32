// The companion's shelf for a screenshot that another program saves into the
// watched folder: the real shell, folder watcher and shelf, and a scan on a
// worker whose shot reaches the library a moment after the scan ends.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "app/menu_bar_companion.h"
#include "app/role.h"
#include "app/shell.h"
#include "app/shell_dependencies.h"
#include "capture/capture_shelf.h"
#include "gallery/thumb.h"
#include "store/store_actions_fixture.h"
#include "store/store_keeping_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

class NoMainProgram : public ProcessLauncher {
public:
    bool startDetached(const QString &, const QStringList &, QString *) override { return true; }
};

// Notes, as the panel shows, whether the library has the shelf's shot yet.
class ShownWithShot : public QObject {
public:
    ShownWithShot(const Store &store, const CaptureShelf &shelf) : m_store(store), m_shelf(shelf) {}
    std::optional<bool> inLibrary;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !inLibrary)
            inLibrary = m_store.shotWithID(m_shelf.view()->shotID()).has_value();
        return QObject::eventFilter(watched, event);
    }

private:
    const Store &m_store;
    const CaptureShelf &m_shelf;
};

// Where a widget lies in the panel that holds it.
QRect rectInPanel(const QWidget *widget, const QWidget *panel)
{
    return QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size());
}

} // namespace

class CompanionShelfTest : public KeepingTest {
protected:
    QByteArray m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    std::shared_ptr<CaptureShelf> shelf = std::make_shared<CaptureShelf>();

    void SetUp() override
    {
        KeepingTest::SetUp();
        // The companion's lock and socket of this test's own.
        QDir().mkpath(home.path("runtime"));
        qputenv("XDG_RUNTIME_DIR", home.path("runtime").toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    // The companion's store as the shell gets it, on the real clock: the
    // shelf offers only a shot taken in the last two minutes.
    std::unique_ptr<Store> makeCompanion()
    {
        StoreDependencies deps = keepingDependencies();
        deps.isMenuBarHelper = true;
        deps.scanInBackground = true;
        deps.now = [] { return nowTimeStamp(); };
        deps.shelf = shelf;
        deps.makeWatcher = shell_dependencies::folderWatching;
        return std::make_unique<Store>(std::move(deps));
    }
};

TEST_F(CompanionShelfTest, AShotSavedIntoTheWatchedFolderFillsTheShelfAndTheShelfFitsIt)
{
    writePng(sources + "/Screenshot before the start.png");
    auto companion = makeCompanion();
    NoMainProgram launcher;
    Shell shell(Role::companion, *companion, &launcher);
    shell.start();
    // The first scan is done; the shelf is made ahead as in the quiet time
    // after the start.
    ASSERT_TRUE(waitFor([&] { return companion->shots().size() == 1; }));
    companion->prepareShelf();
    ASSERT_TRUE(shelf->view());
    ShownWithShot shown(*companion, *shelf);
    shelf->panel()->installEventFilter(&shown);

    // As the desktop's screenshot tool saves one.
    const QString name = QStringLiteral("Screenshot 2026-12-17 at 12.00.00.png");
    ASSERT_TRUE(writeScreenshot(QDir(sources).filePath(name)));
    ASSERT_TRUE(waitFor([&] { return shelf->panel()->isVisible(); }));
    const qint64 id = companion->database().indexedPathIDs().value(QDir(sources).filePath(name));
    ASSERT_NE(id, 0);
    EXPECT_EQ(shelf->view()->shotID(), id);
    EXPECT_EQ(shown.inLibrary, true) << "shown before the library had the shot";

    // The details and the five buttons show, inside the panel, once the
    // layout ran; the text is read meanwhile and the name replaces the
    // placeholder.
    QWidget *panel = shelf->panel();
    const QStringList buttons = {"Copy Image", "Copy Text", "Edit", "File", "Share"};
    const auto allInside = [&] {
        if (!shelf->view()->details()->isVisible())
            return false;
        QList<const QWidget *> parts = {shelf->view()->thumb(), shelf->view()->title(), shelf->view()->subtitle()};
        for (const QString &title : buttons)
            parts.append(shelf->view()->button(title));
        for (const QWidget *part : parts) {
            if (!part->isVisible() || !panel->rect().contains(rectInPanel(part, panel)))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitFor(allInside, 3000)) << "panel " << panel->width() << " x " << panel->height();
    EXPECT_TRUE(waitFor([&] { return shelf->view()->title()->text() == name; }));
    EXPECT_EQ(shelf->view()->subtitle()->text(), "Saved in Inbox");
    EXPECT_TRUE(allInside());
    EXPECT_EQ(panel->width(), CaptureShelf::width);
    EXPECT_GT(panel->height(), 3 * 49);
}
