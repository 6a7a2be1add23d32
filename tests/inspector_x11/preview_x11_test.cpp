// The preview window on a real X server: the window manager is told it
// belongs to the main window (WM_TRANSIENT_FOR), each time it is shown.
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "inspector/preview_panel.h"
#include "support/event_wait.h"
#include "support/own_x_session.h"

using testing_support::waitFor;

namespace {

// Binding this reference at namespace scope calls ownXSession while the program's globals are
// initialised; an empty result makes the test below skip.
const std::string &ownDisplay = testing_support::ownXSession();

// The window that `window` is transient for, as xprop reads it; 0 for none.
quint64 transientFor(WId window)
{
    // xprop runs as a separate process on the same display, and waitFor keeps the event loop
    // turning while it runs; if it never finishes, the result is 0, the same as no hint.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window), "WM_TRANSIENT_FOR"});
    if (!waitFor([&] { return xprop.state() == QProcess::NotRunning; }))
        return 0;
    // xprop prints the owner as a hexadecimal window id; for example "window id # 0x1a00003" gives
    // 27262979, which is compared with the main window's winId.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("window id # (0x[0-9a-f]+)")).match(QString::fromLatin1(xprop.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
}

} // namespace

TEST(PreviewX11, ThePreviewIsTransientForTheMainWindowEachTimeItShows)
{
    if (ownDisplay.empty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs Xvfb and openbox";
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "needs xprop";
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("a.png")));
    ASSERT_TRUE(image.save(dir.filePath("b.png")));

    QWidget mainWindow;
    mainWindow.resize(500, 400);
    mainWindow.show();
    ASSERT_TRUE(waitFor([&] { return mainWindow.windowHandle() && mainWindow.windowHandle()->isExposed(); }));
    PreviewPanel panel;
    // The panel asks this callback for the window it belongs to each time it is shown, so the hint
    // follows whatever window the callback returns.
    panel.owner = [&mainWindow] { return &mainWindow; };

    const QList<QUrl> first = {QUrl::fromLocalFile(dir.filePath("a.png"))};
    const QList<QUrl> second = {QUrl::fromLocalFile(dir.filePath("b.png"))};
    panel.show(first, 0);
    ASSERT_TRUE(waitFor([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    // The property reaches the server asynchronously, so it is polled for up to 3000 ms, and on
    // failure the value actually read is printed.
    EXPECT_TRUE(waitFor([&] { return transientFor(panel.winId()) == mainWindow.winId(); }, 3000))
        << "WM_TRANSIENT_FOR " << transientFor(panel.winId());

    // Closed and opened again: every show sets it anew.
    panel.show(first, 0);
    // The test relies on showing the same list again while the panel is visible closing it, and
    // waits until the panel is hidden.
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }));
    // A different list opens the panel again, and the hint must be present on this new showing
    // too.
    panel.show(second, 0);
    ASSERT_TRUE(waitFor([&] { return panel.windowHandle()->isExposed(); }));
    EXPECT_TRUE(waitFor([&] { return transientFor(panel.winId()) == mainWindow.winId(); }, 3000));
}
