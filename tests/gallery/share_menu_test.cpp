// The sharing menu: its three Linux choices and what each does with the file.
#include <QMenu>

#include <gtest/gtest.h>

#include "gallery/share_menu.h"
#include "support/qt_printers.h"

namespace {

// Records mail and open requests; mailWorks decides what mailAttachment returns, letting a case
// drive the failure report.
class FakeWorkspace : public desktop::Workspace {
public:
    bool mailWorks = true;
    QStringList mailed;
    QList<QUrl> opened;
    void open(const QUrl &url) override { opened.append(url); }
    void reveal(const QString &) override {}
    bool mailAttachment(const QString &path) override
    {
        mailed.append(path);
        return mailWorks;
    }
};

// Keeps only the paths given to setFile; the other clipboard calls are ignored.
class FakeClipboard : public desktop::Clipboard {
public:
    QStringList files;
    void setText(const QString &) override {}
    void setImage(const QImage &) override {}
    void setTable(const QList<QStringList> &) override {}
    void setFile(const QString &path) override { files.append(path); }
};

} // namespace

TEST(ShareMenu, OffersTheLinuxChoicesAndEachDoesWhatItSays)
{
    auto workspace = std::make_shared<FakeWorkspace>();
    auto clipboard = std::make_shared<FakeClipboard>();
    ShareMenu share(workspace, clipboard);
    QStringList reports;
    const auto report = [&](const QString &status) { reports.append(status); };
    const QString path = QStringLiteral("/shots/a b.png");

    // pick must return true and leave a menu before menu() is used below.
    ASSERT_TRUE(share.pick(path, report));
    ASSERT_TRUE(share.menu());
    EXPECT_TRUE(share.menu()->isVisible());
    QStringList titles;
    for (const QAction *action : share.menu()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Email", "Copy", "Open with Default Application"}));

    struct Case {
        int entry;
        bool mailWorks;
        QString report;
    };
    // entry indexes the titles checked above; the mail failure has its own report, and opening
    // with the default application reports nothing.
    const Case cases[] = {
        {0, true, "Opened a new e-mail with the shot attached"},
        {0, false, "No e-mail program could be started (xdg-email)"},
        {1, true, "Copied file"},
        {2, true, ""},
    };
    for (const Case &c : cases) {
        workspace->mailWorks = c.mailWorks;
        reports.clear();
        // Each case picks the same path again, so the triggered action always acts on it.
        ASSERT_TRUE(share.pick(path, report));
        share.menu()->actions().at(c.entry)->trigger();
        EXPECT_EQ(reports, c.report.isEmpty() ? QStringList() : QStringList{c.report}) << c.entry;
    }
    // Mail was attempted twice, the failed attempt included; the file was opened once as a file
    // URL built from the path with its space.
    EXPECT_EQ(workspace->mailed, (QStringList{path, path}));
    EXPECT_EQ(clipboard->files, QStringList{path});
    EXPECT_EQ(workspace->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}
