/*
 * Shows one shot image at a time in a separate window tied to the main window, decoding on a
 * single-thread pool. show() stores the list, attaches and places the window, and calls
 * setIndex(), which sets the title and calls load(). Each load takes a new serial, and a decode's
 * answer is kept only while that serial is current; hideEvent, closeAndForget and the destructor
 * bump it so late answers are dropped.
 */
#include "inspector/preview_panel.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "capture/x11_window_hints.h"
#include "core/shot_file.h"
#include "store/main_thread_task.h"

namespace {

// The first visible top-level main window, or nullptr when none is shown, which callers treat as
// having no owner.
QWidget *mainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

PreviewPanel::PreviewPanel() : QWidget(nullptr, Qt::Window)
{
    owner = mainWindow;
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 180);
    resize(960, 640);
    // Only the newest decode matters; older ones finish unseen.
    m_pool.setMaxThreadCount(1);
}

PreviewPanel::~PreviewPanel()
{
    // The serial is bumped first so any answer checked afterwards is dropped; queued decodes are
    // discarded and the running one is waited for.
    ++m_serial;
    m_pool.clear();
    m_pool.waitForDone();
}

QString PreviewPanel::title(const QList<QUrl> &urls, int index)
{
    if (index < 0 || index >= urls.size())
        return QStringLiteral("Preview");
    return QStringLiteral("%1 — %2 of %3").arg(QFileInfo(urls.at(index).toLocalFile()).fileName()).arg(index + 1).arg(urls.size());
}

void PreviewPanel::show(const QList<QUrl> &urls, int startIndex)
{
    if (urls.isEmpty())
        return;
    if (isVisible() && urls == m_urls) {
        hide();
        return;
    }
    m_urls = urls;
    attachToOwner();
    setIndex(startIndex);
    // Placement happens only when the panel is not yet showing, so a panel already on screen keeps
    // its position across calls.
    if (!isVisible())
        placeOverOwner();
    QWidget::show();
    // Qt names no transient parent for an ordinary window on X11.
    if (QWidget *window = owner ? owner() : nullptr)
        x11_window_hints::setTransientFor(this, window);
    raise();
    activateWindow();
}

void PreviewPanel::attachToOwner()
{
    QWidget *window = owner ? owner() : nullptr;
    if (!window || !window->windowHandle())
        return;
    // Transient for the main window: it stays with it without floating above
    // other applications. Not its child: the panel outlives the window's widgets.
    if (!windowHandle())
        winId();
    if (windowHandle()->transientParent() != window->windowHandle())
        windowHandle()->setTransientParent(window->windowHandle());
}

void PreviewPanel::placeOverOwner()
{
    QWidget *window = owner ? owner() : nullptr;
    QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Capped at 85% of the available area: a 960 × 640 panel on a 1280 × 720 area becomes 960 ×
    // 612.
    const QSize size = this->size().boundedTo(available.size() * 0.85);
    resize(size);
    const QPoint centre = window ? window->frameGeometry().center() : available.center();
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(centre);
    // Inside the screen's available area, even for a main window half off it.
    placed.moveLeft(std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - size.width())));
    placed.moveTop(std::clamp(placed.top(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    move(placed.topLeft());
}

void PreviewPanel::closeAndForget()
{
    hide();
    m_urls.clear();
    m_index = 0;
    m_image = QImage();
    ++m_serial;
    setWindowTitle(QStringLiteral("Preview"));
}

void PreviewPanel::setIndex(int index)
{
    if (m_urls.isEmpty())
        return;
    // Clamping makes Left on the first item and Right on the last reload the same item rather than
    // wrap around.
    m_index = std::clamp(index, 0, int(m_urls.size()) - 1);
    setWindowTitle(title(m_urls, m_index));
    load();
}

void PreviewPanel::load()
{
    const quint64 serial = ++m_serial;
    const QString path = m_urls.at(m_index).toLocalFile();
    // The previous image stays until the next one is ready, so moving does not flash.
    m_pool.clear();
    runInBackground(
        this, &m_pool, [path] { return shot_file::displayThumbnail(path, decodedPixels); },
        [this, serial](QImage image) {
            // A newer load, a hide or closeAndForget changed the serial, so this image is stale.
            if (serial != m_serial)
                return;
            m_image = std::move(image);
            m_failed = m_image.isNull();
            update();
            emit imageShown();
        });
}

void PreviewPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Before the first decode ends, the image is null but not failed, so only the background is
    // painted.
    if (m_failed || m_image.isNull()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        if (m_failed)
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No preview"));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    // Scaled to fit; a small image keeps its size.
    const QSizeF imageSize = QSizeF(m_image.size()) / devicePixelRatioF();
    // For example, 1000 × 500 in the default 944 × 624 area gives a scale of 0.944, drawn 944 ×
    // 472 and centred.
    const double scale = std::min({1.0, area.width() / imageSize.width(), area.height() / imageSize.height()});
    const QSizeF drawn = imageSize * scale;
    painter.drawImage(QRectF(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2,
                             drawn.width(), drawn.height()),
                      m_image);
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setIndex(m_index - 1);
        return;
    case Qt::Key_Right:
        setIndex(m_index + 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        hide();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PreviewPanel::hideEvent(QHideEvent *event)
{
    // A decode that ends after the panel closed is dropped.
    ++m_serial;
    QWidget::hideEvent(event);
}
