/*
 * Shows one screen's frozen pixmap in a frameless, always-on-top widget and lets the user pick a
 * rectangle, either by dragging or by clicking while the pointer is over one of the given window
 * rectangles. Mouse events update m_pointer and m_pressAt and ask for a repaint, and paintEvent
 * dims everything but current(). A release or Escape calls finish(), which hides the widget and
 * emits the result in global coordinates. The caller constructs the widget, then calls start() to
 * show it and grab input.
 */
#include "pick_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {
// A press that moves less than this is a click, not a drag.
constexpr int dragThreshold = 3;
} // namespace

PickOverlay::PickOverlay(const QPixmap &frozen, const QRect &screenGeometry, Pick pick, QList<QRect> windows)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , m_frozen(frozen)
    , m_screen(screenGeometry)
    , m_pick(pick)
    , m_windows(std::move(windows))
{
    setWindowTitle(QStringLiteral("Lumbrix Capture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(m_screen);
    // Seeds the pointer before any move event, so a window pick outlines the window under the
    // cursor from the first paint.
    m_pointer = mapFromGlobal(QCursor::pos());
}

void PickOverlay::start()
{
    show();
    raise();
    activateWindow();
    // 50 tries, 20 ms apart, give the window about one second to be exposed; after that no grab is
    // made.
    grabInput(50);
}

void PickOverlay::grabInput(int attemptsLeft)
{
    // The grabs only succeed once the window is mapped; retry until it is.
    if (isVisible() && windowHandle() && windowHandle()->isExposed()) {
        grabKeyboard();
        grabMouse();
        return;
    }
    if (attemptsLeft > 0)
        QTimer::singleShot(20, this, [this, attemptsLeft] { grabInput(attemptsLeft - 1); });
}

QRect PickOverlay::current() const
{
    if (m_pick == Pick::selection) {
        if (!m_pressAt)
            return {};
        // Corner to corner, the far corner excluded: a drag of 300 pixels takes 300.
        const QPoint a = *m_pressAt, b = m_pointer;
        return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
    }
    // Windows are in global coordinates, so the pointer is moved there. With the screen at
    // (1920,0), pointer (100,50) becomes (2020,50). The first match in the top-first list is the
    // topmost window, clipped to this screen.
    const QPoint global = m_pointer + m_screen.topLeft();
    for (const QRect &window : m_windows) {
        if (window.contains(global))
            return window.translated(-m_screen.topLeft()).intersected(rect());
    }
    // With no window under the pointer, the whole screen is the pick.
    return rect();
}

void PickOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_frozen);
    const QRect picked = current();
    QRegion dim(rect());
    if (!picked.isEmpty())
        dim -= QRegion(picked);
    // Only the area outside the pick is darkened, so the picked area shows the frozen screen at
    // full brightness.
    painter.setClipRegion(dim);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    painter.setClipping(false);
    if (!picked.isEmpty()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(picked.adjusted(0, 0, -1, -1));
    }
}

void PickOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pointer = event->position().toPoint();
    m_pressAt = m_pointer;
    update();
}

void PickOverlay::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position().toPoint();
    update();
}

void PickOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    m_pointer = event->position().toPoint();
    // The Manhattan distance from press to release: a move of (2,1) gives 3 and counts as a drag.
    // In window mode a click is what picks, so this only matters for selection.
    const bool dragged = (m_pointer - *m_pressAt).manhattanLength() >= dragThreshold;
    if (m_pick == Pick::selection && !dragged) {
        // A click picks nothing; the user may drag again.
        m_pressAt.reset();
        update();
        return;
    }
    const QRect picked = current();
    m_pressAt.reset();
    // An empty pick, such as a drag of 3 pixels straight down (width 0), is reported the same way
    // as a cancel.
    finish(picked.isEmpty() ? std::nullopt : std::optional<QRect>(picked.translated(m_screen.topLeft())));
}

void PickOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        finish(std::nullopt);
}

void PickOverlay::finish(std::optional<QRect> rect)
{
    // Guards against a second release or Escape emitting finished() twice.
    if (m_done)
        return;
    m_done = true;
    releaseKeyboard();
    releaseMouse();
    hide();
    emit finished(rect);
}
