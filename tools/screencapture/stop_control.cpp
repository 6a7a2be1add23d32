#include "stop_control.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "platform/symbols.h"

namespace {
const QString stopTitle = QStringLiteral("Stop Recording");
constexpr int margin = 12;
} // namespace

StopControl::StopControl(const QRect &screen, const QRect &avoid, QObject *parent) : QObject(parent)
{
    // The tool runs outside any desktop session too, where only the fallback
    // theme has icons; a tray icon without one would be an invisible control.
    symbols::installFallbackTheme(QApplication::palette());
    const QIcon stopIcon = symbols::icon(QStringLiteral("stop.circle.fill"));
    if (QSystemTrayIcon::isSystemTrayAvailable() && !stopIcon.isNull()) {
        m_tray = new QSystemTrayIcon(stopIcon, this);
        m_tray->setToolTip(stopTitle);
        auto *menu = new QMenu;
        menu->addAction(stopTitle, this, &StopControl::stopRequested);
        m_tray->setContextMenu(menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit stopRequested();
        });
        m_tray->show();
        return;
    }
    auto *button = new QPushButton(stopIcon, stopTitle);
    button->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus);
    button->setAttribute(Qt::WA_ShowWithoutActivating);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, &StopControl::stopRequested);
    button->adjustSize();
    // Top right of the screen, else just below or above the recorded area.
    QRect place(QPoint(screen.right() - button->width() - margin, screen.top() + margin), button->size());
    if (place.intersects(avoid)) {
        const QRect below(QPoint(avoid.right() - button->width(), avoid.bottom() + margin), button->size());
        const QRect above(QPoint(avoid.right() - button->width(), avoid.top() - margin - button->height()),
                          button->size());
        if (screen.contains(below))
            place = below;
        else if (screen.contains(above))
            place = above;
    }
    button->move(place.topLeft());
    button->show();
    m_button = button;
}

StopControl::~StopControl()
{
    if (m_tray)
        delete m_tray->contextMenu();
    delete m_button;
}
