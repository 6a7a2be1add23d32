#include "capture/capture_shelf.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "capture/application_windows.h"
#include "core/shown_text.h"
#include "capture/floating_panel.h"
#include "capture/scaled_font.h"
#include "capture/x11_window_hints.h"
#include "core/settings.h"
#include "gallery/thumb.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace {

constexpr int padding = 12;
constexpr QSize thumbSize(106, 69);
constexpr int detailsSpacing = 10;

// The texts of the buttons, in their rows.
const QString copyImageTitle = QStringLiteral("Copy Image");
const QString copyTextTitle = QStringLiteral("Copy Text");
const QString editTitle = QStringLiteral("Edit");
const QString fileTitle = QStringLiteral("File");
const QString shareTitle = QStringLiteral("Share");

// A fresh capture's texts while its text is being read.
const QString checkingTitle = QStringLiteral("Checking screenshot…");
const QString inboxSubtitle = QStringLiteral("Saved in Inbox");

// A theme icon reads and parses its SVG file when it is first painted. Drawn
// here once, in the states a button paints it in, the shelf's first showing
// after a capture copies pixmaps only.
QIcon drawnOnce(const QString &symbol, const QSize &size, qreal ratio)
{
    const QIcon theme = symbols::icon(symbol);
    if (theme.isNull())
        return theme;
    QIcon drawn;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled})
        drawn.addPixmap(theme.pixmap(size, ratio, mode), mode);
    return drawn;
}

} // namespace

// ---- CaptureShelfView ------------------------------------------------------

CaptureShelfView::CaptureShelfView(Store &store, qint64 shotID, CaptureShelf &shelf, QWidget *parent)
    : QWidget(parent), m_store(store), m_shotID(shotID), m_shelf(shelf)
{
    setAccessibleName(QStringLiteral("Lumbrix capture actions"));
    setFocusPolicy(Qt::StrongFocus);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(9);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(symbols::icon(QStringLiteral("camera.viewfinder")).pixmap(16, 16));
    auto *heading = new QLabel(QStringLiteral("New Screenshot"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(drawnOnce(QStringLiteral("xmark.circle.fill"), close->iconSize(), devicePixelRatioF()));
    close->setAccessibleName(QStringLiteral("Dismiss capture actions"));
    close->setToolTip(close->accessibleName());
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, [this] { m_shelf.hide(); });
    header->addWidget(icon);
    header->addWidget(heading);
    header->addStretch();
    header->addWidget(close);
    stack->addLayout(header);

    m_details = new QWidget(this);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(9);
    m_row = new QHBoxLayout;
    m_row->setSpacing(detailsSpacing);
    m_thumb = makeThumb();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(m_details);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(scaledFont(font(), 0.9));
    m_subtitle = new QLabel(m_details);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(scaledFont(font(), 0.8));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    m_row->addWidget(m_thumb);
    m_row->addLayout(texts, 1);
    details->addLayout(m_row);

    const auto addButton = [this](QHBoxLayout *into, const QString &title, const QString &symbol,
                                  std::function<void(const Shot &)> action) {
        auto *button = new QPushButton(title, m_details);
        button->setIcon(drawnOnce(symbol, button->iconSize(), devicePixelRatioF()));
        button->setFont(scaledFont(font(), 0.8));
        button->setAccessibleName(title);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (const auto current = shot())
                action(*current);
        });
        into->addWidget(button);
        m_buttons.append(button);
    };
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    // The store's actions ask for the owner's authentication first where a shot is protected.
    addButton(first, copyImageTitle, QStringLiteral("photo.on.rectangle"),
              [this](const Shot &s) { m_store.copyImage(s); });
    addButton(first, copyTextTitle, QStringLiteral("text.viewfinder"), [this](const Shot &s) { m_store.copyText(s); });
    addButton(first, editTitle, QStringLiteral("pencil.tip.crop.circle"),
              [this](const Shot &s) { m_store.requestEdit(s); });
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    addButton(second, fileTitle, QStringLiteral("tray.and.arrow.down"), [this](const Shot &s) { m_store.file({s}); });
    addButton(second, shareTitle, QStringLiteral("square.and.arrow.up"), [this](const Shot &s) { m_store.share(s); });
    details->addLayout(first);
    details->addLayout(second);
    stack->addWidget(m_details);

    connect(&m_store, &Store::shotsChanged, this, &CaptureShelfView::scheduleRefresh);
    connect(&m_store, &Store::unlockedSensitiveIDsChanged, this, &CaptureShelfView::scheduleRefresh);
    connect(&m_store, &Store::lastCapturedIDChanged, this, &CaptureShelfView::scheduleRefresh);
    connect(&m_store.settings(), &Settings::runOCRChanged, this, &CaptureShelfView::scheduleRefresh);
    connect(&m_store.settings(), &Settings::protectSensitiveChanged, this, &CaptureShelfView::scheduleRefresh);
    refresh();
}

Thumb *CaptureShelfView::makeThumb()
{
    auto *thumb = new Thumb(m_details);
    thumb->setFixedSize(thumbSize);
    return thumb;
}

void CaptureShelfView::setShot(const Shot &shot)
{
    m_handed = shot;
    if (shot.id != m_shotID) {
        m_shotID = shot.id;
        // A thumbnail keeps the image it decoded until it goes: the shot
        // before must not show while the new one loads.
        if (!m_thumb->shot().path.isEmpty()) {
            Thumb *fresh = makeThumb();
            delete m_row->replaceWidget(m_thumb, fresh);
            delete m_thumb;
            m_thumb = fresh;
            m_thumb->show();
        }
    }
    refresh();
}

void CaptureShelfView::drawAhead()
{
    // As a capture shows at first: a new file whose text is not read yet.
    present(Shot());
    m_details->setVisible(true);
    m_shelf.fitPanel();
    window()->grab();
}

QPushButton *CaptureShelfView::button(const QString &title) const
{
    for (QPushButton *button : m_buttons) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

bool CaptureShelfView::isLocked(const Store &store, const Shot &shot)
{
    return store.isProtected(shot) || (store.settings().runOCR() && !shot.ocrDone);
}

std::optional<Shot> CaptureShelfView::shot() const
{
    // Looked up by id: a walk of the library would cost milliseconds per
    // refresh at a hundred thousand shots.
    if (std::optional<Shot> published = m_store.shotWithID(m_shotID))
        return published;
    return handed();
}

std::optional<Shot> CaptureShelfView::handed() const
{
    // A capture's row joins the library a moment after the shelf shows: until
    // then the shot is the one handed over, unless the capture was undone.
    if (m_handed && m_store.lastCapturedID() == m_shotID)
        return m_handed;
    return std::nullopt;
}

void CaptureShelfView::scheduleRefresh()
{
    m_refresh->schedule();
}

void CaptureShelfView::refresh()
{
    // Made ahead, before any capture: it stays as it was drawn.
    if (m_shotID == 0)
        return;
    std::optional<Shot> current = m_store.shotWithID(m_shotID);
    // Once in the library, its absence from it means the shot is gone.
    if (current)
        m_handed.reset();
    else
        current = handed();
    m_details->setVisible(current.has_value());
    if (current)
        present(*current);
    // The details come with the shot's row, which may reach the library after
    // the shelf showed, and go with it: the panel follows their height.
    m_shelf.fitPanel();
}

void CaptureShelfView::present(const Shot &current)
{
    const bool locked = isLocked(m_store, current);
    const bool waitingForText = m_store.settings().runOCR() && !current.ocrDone;
    m_thumb->setShot(current, locked);
    QString title = shown_text::visible(current.name);
    if (locked)
        title = current.ocrDone ? QStringLiteral("Sensitive screenshot") : checkingTitle;
    // At most two lines, shortened in the middle.
    const int lineWidth = CaptureShelf::width - 2 * padding - thumbSize.width() - detailsSpacing;
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideMiddle, 2 * lineWidth - 16));
    m_subtitle->setText(current.filed ? QStringLiteral("Saved in Library") : inboxSubtitle);
    button(copyImageTitle)->setEnabled(!waitingForText);
    button(copyTextTitle)->setEnabled(current.ocrDone && !current.ocr.isEmpty());
    button(editTitle)->setEnabled(!waitingForText);
    button(fileTitle)->setEnabled(!current.filed);
    button(shareTitle)->setEnabled(!waitingForText);
}

void CaptureShelfView::enterEvent(QEnterEvent *event)
{
    m_shelf.setHovering(true);
    QWidget::enterEvent(event);
}

void CaptureShelfView::leaveEvent(QEvent *event)
{
    m_shelf.setHovering(false);
    QWidget::leaveEvent(event);
}

void CaptureShelfView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_shelf.hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- CaptureShelf ----------------------------------------------------------

CaptureShelf::CaptureShelf()
{
    m_dismiss.setSingleShot(true);
    connect(&m_dismiss, &QTimer::timeout, this, [this] {
        if (!m_hovering)
            hide();
    });
}

CaptureShelf::~CaptureShelf()
{
    delete m_panel;
}

QPoint CaptureShelf::placement(const QRect &available, const QSize &size)
{
    return {available.x() + available.width() - size.width() - rightInset,
            available.y() + available.height() - bottomInset - size.height()};
}

void CaptureShelf::ensureMade(Store &store)
{
    if (!m_panel) {
        m_panel = floating_panel::create(QStringLiteral("Lumbrix"));
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        // Asked once, as the window is made: each ask waits for the X server.
        x11_window_hints::showOnAllDesktops(m_panel);
    }
    if (m_view && &m_view->store() != &store)
        delete m_view;
    if (!m_view) {
        m_view = new CaptureShelfView(store, 0, *this, m_panel);
        m_panel->layout()->addWidget(m_view);
    }
}

void CaptureShelf::prepare(Store &store)
{
    if (m_view)
        return;
    ensureMade(store);
    m_view->drawAhead();
    // Of the size and in the place a capture shows it in: showing it then
    // neither moves nor resizes the window, each of which the X server
    // answers with an event that costs the program a round trip. Qt gives a
    // hidden window's geometry to the X server only as it shows it.
    place();
    if (QWindow *window = m_panel->windowHandle())
        window->setGeometry(m_panel->geometry());
}

void CaptureShelf::show(Store &store, const Shot &shot)
{
    ensureMade(store);
    // Fits the panel to what it shows of the shot.
    m_view->setShot(shot);
    // The content stays from one capture to the next: a pointer resting on
    // it keeps it up, as it did before the capture.
    m_hovering = m_panel->isVisible() && m_view->underMouse();
    place();
    m_panel->show();
    m_panel->raise();
    scheduleDismiss();
}

void CaptureShelf::place()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_panel->move(placement(screen->availableGeometry(), m_panel->size()));
}

void CaptureShelf::fitPanel()
{
    if (!m_panel)
        return;
    // Layouts learn of a child shown or hidden only when they run again.
    if (!m_view)
        return;
    m_view->layout()->invalidate();
    const int frame = 2 * m_panel->frameWidth();
    const int fitted = m_view->layout()->heightForWidth(width - frame);
    const int height = (fitted > 0 ? fitted : m_view->sizeHint().height()) + frame;
    const int before = m_panel->height();
    m_panel->setFixedWidth(width);
    m_panel->setFixedHeight(height);
    // Grown or shrunk in view, it keeps its lower edge where it was placed.
    if (m_panel->isVisible() && height != before)
        m_panel->move(m_panel->x(), m_panel->y() + before - height);
}

void CaptureShelf::hide()
{
    m_dismiss.stop();
    if (m_panel) {
        // Expired while a capture had it hidden: it stays gone afterwards.
        WidgetApplicationWindows::keepHidden(m_panel);
        m_panel->hide();
    }
}

void CaptureShelf::scheduleDismiss()
{
    m_dismiss.start(dismissDelayMs);
}

void CaptureShelf::setHovering(bool hovering)
{
    m_hovering = hovering;
    if (hovering)
        m_dismiss.stop();
    else
        scheduleDismiss();
}
