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
    const std::optional<QRect> place = buttonPlace(screen, avoid, button->size());
    if (!place) {
        // A button inside the recorded area would be in the movie: the
        // caller's own stop (its tray, its hot key, an interrupt) ends it.
        delete button;
        return;
    }
    button->move(place->topLeft());
    button->show();
    m_button = button;
}

std::optional<QRect> StopControl::buttonPlace(const QRect &screen, const QRect &avoid, const QSize &size)
{
    // Top right of the screen, else just below or above the recorded area.
    const QList<QRect> places = {
        QRect(QPoint(screen.right() - size.width() - margin, screen.top() + margin), size),
        QRect(QPoint(avoid.right() - size.width(), avoid.bottom() + margin), size),
        QRect(QPoint(avoid.right() - size.width(), avoid.top() - margin - size.height()), size),
    };
    for (const QRect &place : places) {
        if (screen.contains(place) && !place.intersects(avoid))
            return place;
    }
    return std::nullopt;
}

StopControl::~StopControl()
{
    if (m_tray)
        delete m_tray->contextMenu();
    delete m_button;
}
