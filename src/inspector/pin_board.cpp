/*
 * Keeps floating always-on-top windows showing pinned shots, at most one per shot id. pin decodes
 * a reduced image on a one-thread pool and records a token in m_loading; loaded builds the window
 * only if that token is still current, so unpinning or locking away during the decode drops the
 * result, and settled is emitted however a load ends. Each load and window remembers whether its
 * shot is sensitive, so unpinSensitive removes just those. PinnedWindow draws the image to fill
 * its frame, shows its Unpin, Open and Fade buttons while hovered, and leaves moving and resizing
 * to the window manager.
 */
#include "inspector/pin_board.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

#include "capture/window_move.h"
#include "capture/x11_window_hints.h"
#include "core/shot_file.h"
#include "platform/symbols.h"
#include "store/main_thread_task.h"

namespace {

constexpr double cornerRadius = 8;
constexpr int resizeMargin = 6;
// Pins are small: what is kept of the image is enough to enlarge one a good deal.
constexpr int keptPixels = 1600;

// Buttons are a fixed 24x24 and take no focus, so a click leaves focus on the pin; when the symbol
// gives no icon the button shows its text instead.
QToolButton *roundButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(symbols::icon(symbol));
    button->setText(help);
    button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

// ---- PinnedWindow -----------------------------------------------------------

PinnedWindow::PinnedWindow(const QImage &image, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_image(image)
    , m_translucent(translucent)
{
    setWindowTitle(QStringLiteral("Pinned Screenshot"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(80, 60);
    // Only a translucent window gets rounded corners in paintEvent; an opaque one is filled with
    // the window colour there.
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);

    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    m_unpin = roundButton(QStringLiteral("xmark"), QStringLiteral("Unpin"), m_buttons);
    m_open = roundButton(QStringLiteral("arrow.up.forward.app"), QStringLiteral("Open"), m_buttons);
    m_fade = roundButton(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Fade"), m_buttons);
    row->addWidget(m_unpin);
    row->addWidget(m_open);
    row->addWidget(m_fade);
    m_buttons->adjustSize();
    m_buttons->move(0, 0);
    // The buttons start hidden and appear only while the pointer is over the window (enterEvent,
    // leaveEvent).
    m_buttons->hide();
    connect(m_unpin, &QToolButton::clicked, this, &PinnedWindow::unpinRequested);
    connect(m_open, &QToolButton::clicked, this, &PinnedWindow::openRequested);
    connect(m_fade, &QToolButton::clicked, this, &PinnedWindow::fade);
}

void PinnedWindow::fade()
{
    // Toggles between full and faded opacity; 0.75 only tells the two states apart.
    m_opacity = m_opacity > 0.75 ? fadedOpacity : 1.0;
    m_fade->setIcon(symbols::icon(fadeSymbol()));
    update();
}

QString PinnedWindow::fadeSymbol() const
{
    return m_opacity > 0.75 ? QStringLiteral("circle.lefthalf.filled") : QStringLiteral("circle.fill");
}

bool PinnedWindow::buttonsShown() const
{
    return m_buttons->isVisible();
}

void PinnedWindow::setHovering(bool hovering)
{
    m_buttons->setVisible(hovering);
}

void PinnedWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect());
    QPainterPath shape;
    if (m_translucent)
        shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    else
        shape.addRect(frame);
    if (!m_translucent)
        painter.fillRect(rect(), palette().color(QPalette::Window));
    // The image fills the window keeping its proportions; what overflows is cut.
    painter.save();
    painter.setClipPath(shape);
    painter.setOpacity(m_opacity);
    if (!m_image.isNull()) {
        const QSizeF imageSize = m_image.size();
        // Cover scaling takes the larger ratio so both sides are filled: a 1600x900 image in a
        // 400x300 window scales by max(0.25, 0.333) to 533x300 and starts at x = -66.7, so about
        // 67 pixels are cut on each side.
        const double scale = std::max(frame.width() / imageSize.width(), frame.height() / imageSize.height());
        const QSizeF drawn = imageSize * scale;
        const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.drawImage(target, m_image);
    }
    painter.restore();
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.25);
    painter.setPen(QPen(separator, m_translucent ? 0.5 : 1));
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so the frame is inset by half the pen width (0.25 for the 0.5
    // pen, 0.5 for the 1 pen) to keep the line inside the window.
    if (m_translucent)
        painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    else
        painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}

void PinnedWindow::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void PinnedWindow::leaveEvent(QEvent *event)
{
    setHovering(false);
    unsetCursor();
    QWidget::leaveEvent(event);
}

void PinnedWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit unpinRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

Qt::Edges PinnedWindow::edgesAt(const QPoint &point) const
{
    Qt::Edges edges;
    // A point within resizeMargin pixels of a side reports that side; near a corner two edges are
    // set, and an interior point gives none.
    if (point.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (point.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (point.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void PinnedWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Motion below startDragDistance is ignored; past it the press is cleared first, so later
    // moves of the same press do nothing, and the edges recorded at the press are handed to
    // window_move::start.
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        const QPoint travelled = event->position().toPoint() - m_press->at;
        if (travelled.manhattanLength() >= QApplication::startDragDistance()) {
            // The window manager moves and resizes: it knows the screen's edges.
            const Qt::Edges edges = m_press->edges;
            m_press.reset();
            window_move::start(windowHandle(), edges);
        }
        return;
    }
    // With the left button up no press can still be pending.
    if (!(event->buttons() & Qt::LeftButton))
        m_press.reset();
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // Opposite corners share a diagonal cursor: top-left and bottom-right take SizeFDiag,
    // top-right and bottom-left SizeBDiag.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void PinnedWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Nothing moves yet: a click that is only a click must leave the
        // window where it is.
        m_press = Press{event->position().toPoint(), edgesAt(event->position().toPoint())};
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PinnedWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_press.reset();
    QWidget::mouseReleaseEvent(event);
}

// ---- PinBoard ---------------------------------------------------------------

PinBoard::PinBoard(QObject *parent) : QObject(parent)
{
    // By default files open with the desktop's handler and pins are translucent only while a
    // compositor runs; loaded checks both for null before calling.
    openFile = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    translucency = [] { return x11_window_hints::compositorRunning(); };
    // A single thread means many pins are decoded one at a time.
    m_pool.setMaxThreadCount(1);
}

PinBoard::~PinBoard()
{
    // Pending loads are forgotten before the windows are deleted; waitForDone then waits for any
    // running decode before the pool is destroyed.
    m_loading.clear();
    for (const Pinned &pinned : std::as_const(m_windows))
        delete pinned.window.data();
    m_pool.waitForDone();
}

QSizeF PinBoard::windowSize(const QSizeF &image)
{
    const double w = image.width();
    const double h = image.height();
    // The scale never exceeds 1 and keeps both sides within largest; the floors keep a window at
    // least 160x120, so a 100x80 image with both sides within largest keeps scale 1 and becomes
    // 160x120.
    const double scale = std::min({1.0, largest / std::max(w, 1.0), largest / std::max(h, 1.0)});
    return QSizeF(std::max(scale * w, 160.0), std::max(scale * h, 120.0));
}

QPoint PinBoard::placement(const QRect &available, const QSize &size, int n)
{
    // Each further pin sits cascadeStep further in from the top-right corner of the available
    // area.
    const int offset = qRound(firstInset + cascadeStep * n);
    int x = available.x() + available.width() - size.width() - offset;
    int y = available.y() + offset;
    // Many pins would walk off the screen: they stay inside its available area.
    x = std::clamp(x, available.left(), std::max(available.left(), available.x() + available.width() - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.y() + available.height() - size.height()));
    return QPoint(x, y);
}

PinnedWindow *PinBoard::window(qint64 id) const
{
    const auto it = m_windows.constFind(id);
    return it == m_windows.constEnd() ? nullptr : it->window.data();
}

void PinBoard::pin(const Shot &shot)
{
    // An id already pinned is brought forward instead of getting a second window.
    if (PinnedWindow *existing = window(shot.id)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    // Pinning again while the image loads makes no second window.
    if (m_loading.contains(shot.id))
        return;
    // A fresh token marks this load; once the entry is removed, or replaced by a new pin after an
    // unpin, loaded finds no match and drops this result.
    const quint64 token = ++m_nextToken;
    m_loading.insert(shot.id, {token, !shot.sensitive.isEmpty()});
    // Id and path are copied so the background work never reads the shot.
    const qint64 id = shot.id;
    const QString path = shot.path;
    struct Decoded {
        QImage image;
        QSize original;
    };
    runInBackground(
        this, &m_pool,
        [path] {
            Decoded decoded;
            decoded.image = shot_file::displayThumbnail(path, keptPixels, &decoded.original);
            return decoded;
        },
        [this, id, token, path](Decoded decoded) { loaded(id, token, path, decoded.image, decoded.original); });
}

void PinBoard::loaded(qint64 id, quint64 token, const QString &path, const QImage &image, QSize original)
{
    const auto it = m_loading.constFind(id);
    // Unpinned, or locked away, while it loaded.
    if (it == m_loading.constEnd() || it->token != token) {
        // settled is emitted on every exit, so whoever waits on the id learns the load ended even
        // when no window appears.
        emit settled(id);
        return;
    }
    const bool sensitive = it->sensitive;
    // The entry goes before the null check, so a failed decode can be pinned again.
    m_loading.remove(id);
    if (image.isNull()) {
        emit settled(id);
        return;
    }
    if (!original.isValid())
        original = image.size();

    QScreen *screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The window is sized in logical pixels: a 2880x1800 original on a screen with ratio 2 counts
    // as 1440x900 before windowSize.
    const QSize size = windowSize(QSizeF(original) / ratio).toSize();
    auto *window = new PinnedWindow(image, translucency && translucency());
    window->resize(size);
    if (screen)
        window->move(placement(screen->availableGeometry(), size, int(m_windows.size())));
    x11_window_hints::showOnAllDesktops(window);
    connect(window, &PinnedWindow::unpinRequested, this, [this, id] { unpin(id); });
    connect(window, &PinnedWindow::openRequested, this, [this, path] {
        if (openFile)
            openFile(QUrl::fromLocalFile(path));
    });
    m_windows.insert(id, {window, sensitive});
    window->show();
    window->raise();
    window->activateWindow();
    emit settled(id);
}

void PinBoard::unpin(qint64 id)
{
    // Removing the loading entry also drops a decode still running for this id.
    m_loading.remove(id);
    const auto it = m_windows.find(id);
    if (it == m_windows.end())
        return;
    // The window is hidden now but deleted later, because unpin is reached from the window's own
    // signals (Escape, the Unpin button) while its event handler is still running; the QPointer
    // guards a window already gone.
    QPointer<PinnedWindow> window = it->window;
    m_windows.erase(it);
    if (window) {
        window->hide();
        window->deleteLater();
    }
}

void PinBoard::unpinAll()
{
    // Clearing the loads covers ids still decoding, which have no window for unpin to find.
    m_loading.clear();
    // Keys are copied first because unpin erases from m_windows.
    const QList<qint64> ids = m_windows.keys();
    for (qint64 id : ids)
        unpin(id);
}

void PinBoard::unpinSensitive()
{
    // Sensitive loads are dropped too, so their decodes open no windows afterwards.
    for (auto it = m_loading.begin(); it != m_loading.end();) {
        if (it->sensitive)
            it = m_loading.erase(it);
        else
            ++it;
    }
    // Ids are collected first, as unpin erases from m_windows.
    QList<qint64> sensitive;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (it->sensitive)
            sensitive.append(it.key());
    }
    for (qint64 id : sensitive)
        unpin(id);
}
