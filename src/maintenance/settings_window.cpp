/*
 * Builds the settings window around one SettingsView, over a backend and dialogs it creates and
 * owns, or over ones it is handed. present is the entry point for every showing. Only the first
 * call made while the window is hidden places it, centred over the asking window and clamped to
 * that screen's available area. Later calls only restore the window from minimised, show it, raise
 * it and activate it, so the position the user left it in stays.
 */
#include "maintenance/settings_window.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "maintenance/settings_backend.h"
#include "maintenance/settings_view.h"

SettingsWindow::SettingsWindow(Store &store, QWidget *parent)
    : QWidget(parent),
      m_ownBackend(std::make_unique<StoreSettingsBackend>(store)),
      m_ownDialogs(std::make_unique<DesktopFolderDialogs>())
{
    build(*m_ownBackend, *m_ownDialogs);
}

SettingsWindow::SettingsWindow(SettingsBackend &backend, FolderDialogs &dialogs, QWidget *parent) : QWidget(parent)
{
    build(backend, dialogs);
}

SettingsWindow::~SettingsWindow()
{
    // The view goes before the backend it is connected to.
    delete m_view;
}

void SettingsWindow::build(SettingsBackend &backend, FolderDialogs &dialogs)
{
    // A fixed size has nothing to maximise: the title bar offers no such button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(windowSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(backend, dialogs, this);
    layout->addWidget(m_view);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::present(QWidget *origin)
{
    if (!m_placed && !isVisible()) {
        // This window passed as its own origin counts as no origin, so it is never centred over
        // itself.
        placeOver(origin && origin != this ? origin->window() : nullptr);
        m_placed = true;
    }
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void SettingsWindow::placeOver(QWidget *origin)
{
    // A hidden or null origin gives no useful screen or centre, so the primary screen's centre is
    // used. With no screen at all, the window keeps Qt's default position.
    QScreen *screen = origin && origin->isVisible() ? origin->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QPoint centre = origin && origin->isVisible() ? origin->frameGeometry().center() : available.center();
    // Example: an available area 1920 wide at x 0 and a centre at x 1900 give left 1600. The
    // clamp's upper bound is 1919 - 600 = 1319, so left becomes 1319.
    QRect frame(QPoint(0, 0), windowSize);
    frame.moveCenter(centre);
    // Whole on the screen, also when the origin hangs over its edge.
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
    move(frame.topLeft());
}
