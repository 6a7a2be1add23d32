/*
 * Provides the quick-find popup. QuickFindPanel owns a floating window holding one QuickFindView;
 * the view's search field drives background store searches, and pooled QuickFindRow widgets paint
 * the results. Each search is numbered with a serial, and showResults drops any reply that is not
 * the newest one asked for, so replies arriving out of order never show. Arrow keys and clicks
 * move m_index, and copying goes through the store's access step before closing the panel. Opening
 * records the previously active window, and close hands the focus back to it when it belongs to
 * another application.
 */
#include "capture/floating_panel.h"
#include "capture/quick_find_panel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "capture/scaled_font.h"
#include "core/app_identity.h"
#include "core/shown_text.h"
#include "gallery/thumb.h"
#include "platform/freed_memory.h"
#include "platform/symbols.h"
#include "store/store.h"

// ---- QuickFindRow -----------------------------------------------------------

namespace {

// The row's frame: margins around the thumbnail, and the gap to the texts.
constexpr int rowMargin = 14;
constexpr int rowPadding = 7;
// With the padding this fixes every row's height at 48 + 2 * 7 = 62 pixels.
constexpr QSize thumbSize{72, 48};
constexpr int textGap = 10;
constexpr int badgeSide = 14;

} // namespace

QuickFindRow::QuickFindRow(Store &store, const Shot &shot, QWidget *parent)
    : QWidget(parent)
    , m_thumb(new Thumb(this))
    , m_subtitleFont(scaledFont(font(), 0.85))
{
    // The thumbnail is placed by hand at (14, 7). The row paints its texts itself in paintEvent
    // instead of using a layout.
    m_thumb->setGeometry(QRect(QPoint(rowMargin, rowPadding), thumbSize));
    setFixedHeight(sizeHint().height());
    setShot(store, shot);
}

void QuickFindRow::setShot(Store &store, const Shot &shot)
{
    // A protected shot shows neither its name nor its OCR text. Fixed texts replace them, and the
    // thumbnail is told that the shot is locked.
    const bool locked = store.isProtected(shot);
    m_thumb->setShot(shot, locked);
    m_title = locked ? QStringLiteral("Sensitive screenshot") : shown_text::visible(shot.name);
    QString subtitle;
    // The OCR headline is preferred as the subtitle. Without one, the subtitle is the capture type
    // followed by the short local date and time.
    if (locked)
        subtitle = QStringLiteral("Unlock to preview");
    else if (!shot.ocrHeadline().isEmpty())
        subtitle = shot.ocrHeadline();
    else
        subtitle = shot.captureTypeLabel() + QStringLiteral(" · ")
            + QLocale().toString(dateTimeOf(shot.date).date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + QLocale().toString(dateTimeOf(shot.date).time(), QLocale::ShortFormat);
    m_subtitle = shown_text::visible(subtitle);
    // The badge follows whether sensitive is empty, independent of the lock, so a locked shot
    // still shows it.
    m_badge = !shot.sensitive.isEmpty();
    update();
}

QSize QuickFindRow::sizeHint() const
{
    // The width is always the panel's, whatever width the row was given.
    return {QuickFindPanel::size.width(), thumbSize.height() + 2 * rowPadding};
}

bool QuickFindRow::obscured() const
{
    return m_thumb->obscured();
}

void QuickFindRow::setSelected(bool selected)
{
    // Avoids a repaint when the state is unchanged, since showIndex sets every row on each move.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void QuickFindRow::changeEvent(QEvent *event)
{
    // Keeps the subtitle at 0.85 of whatever font the row now has.
    if (event->type() == QEvent::FontChange)
        m_subtitleFont = scaledFont(font(), 0.85);
    QWidget::changeEvent(event);
}

void QuickFindRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The selected row gets the highlight colour at 22% opacity behind its content.
    if (m_selected) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.22);
        painter.fillRect(rect(), accent);
    }
    // The texts start after the thumbnail: 14 + 72 + 10 = 96 pixels from the left.
    const int left = rowMargin + thumbSize.width() + textGap;
    int right = width() - rowMargin;
    // A badge takes 14 pixels at the right margin plus a 10-pixel gap, and the texts lose that
    // width.
    if (m_badge) {
        // Made once: every row with a badge paints the same one.
        static const QPixmap badge =
            symbols::icon(QStringLiteral("exclamationmark.shield")).pixmap(badgeSide, badgeSide);
        right -= badgeSide;
        painter.drawPixmap(QRect(right, (height() - badgeSide) / 2, badgeSide, badgeSide), badge);
        right -= textGap;
    }
    // Clamped to zero so that a very narrow row elides to nothing rather than getting a negative
    // width.
    const int room = std::max(0, right - left);
    const QFontMetrics titleMetrics(font());
    const QFontMetrics subtitleMetrics(m_subtitleFont);
    const int gap = 2;
    // The title and subtitle, with a 2-pixel gap between them, are centred vertically as one
    // block.
    const int top = (height() - titleMetrics.height() - gap - subtitleMetrics.height()) / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(left, top, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideMiddle, room));
    painter.setFont(m_subtitleFont);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRect(left, top + titleMetrics.height() + gap, room, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, room));
}

void QuickFindRow::mouseReleaseEvent(QMouseEvent *event)
{
    // clicked is emitted only when the left button is released inside the row, so dragging out of
    // it before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- QuickFindView ----------------------------------------------------------

QuickFindView::QuickFindView(Store &store, QuickFindPanel &panel, QWidget *parent)
    : QWidget(parent), m_store(store), m_panel(panel)
{
    setFixedSize(QuickFindPanel::size);
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 12);
    searchRow->setSpacing(8);
    auto *glass = new QLabel(this);
    glass->setPixmap(symbols::icon(QStringLiteral("magnifyingglass")).pixmap(18, 18));
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Find a screenshot by its text"));
    m_field->setFont(scaledFont(font(), 1.35));
    // The filter lets the view take Escape, Up and Down before the line edit handles them.
    m_field->installEventFilter(this);
    m_copyHint = new QLabel(QStringLiteral("↩ copy"), this);
    m_copyHint->setFont(scaledFont(font(), 0.85));
    m_copyHint->setForegroundRole(QPalette::PlaceholderText);
    searchRow->addWidget(glass);
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(m_copyHint);
    body->addLayout(searchRow);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line);

    m_stack = new QStackedWidget(this);
    auto *empty = new QWidget(m_stack);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(4);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setForegroundRole(QPalette::PlaceholderText);
    m_emptyHint = new QLabel(QStringLiteral("Return copies the image · Esc closes"), empty);
    m_emptyHint->setFont(scaledFont(font(), 0.85));
    m_emptyHint->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_stack->addWidget(empty);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch();
    m_scroll->setWidget(rows);
    m_stack->addWidget(m_scroll);
    body->addWidget(m_stack, 1);

    // textEdited fires only on edits by the user. open() calls search itself after restoring the
    // field.
    connect(m_field, &QLineEdit::textEdited, this, &QuickFindView::search);
    connect(m_field, &QLineEdit::returnPressed, this, &QuickFindView::copyWhenShown);
    // The first search runs on an empty field and shows the empty state.
    search();
}

void QuickFindView::search()
{
    // Every call takes a new serial, including an empty query, so any reply still pending for
    // older text is dropped when it arrives.
    const quint64 serial = ++m_searchesAsked;
    const QString query = shot_text::trimSpaces(m_field->text());
    // An empty or all-space query is answered at once with no results and never reaches the store.
    if (query.isEmpty()) {
        showResults(serial, {});
        return;
    }
    // The store binds the words as one parameter, each quoted as a phrase.
    m_store.matchInBackground(
        query, this, [this, serial](const QList<Shot> &matched) { showResults(serial, matched.mid(0, maxResults)); },
        maxResults);
}

void QuickFindView::showResults(quint64 serial, QList<Shot> results)
{
    // A reply for any search other than the newest one asked for is ignored.
    if (serial != m_searchesAsked)
        return;
    m_searchesShown = serial;
    // Each new list starts with its first row selected.
    m_index = 0;
    m_results = std::move(results);

    // The rows of the last list take the new shots: only the rows missing
    // are made, and the ones left over are hidden.
    m_rows.clear();
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        QuickFindRow *row = nullptr;
        if (i < m_pool.size()) {
            row = m_pool[i];
            row->setShot(m_store, m_results[i]);
        } else {
            // A new row's position is fixed when it is connected. Pool entries never move, so pool
            // row i always reports i, and index i is the result it shows.
            row = new QuickFindRow(m_store, m_results[i], m_scroll->widget());
            const int position = int(i);
            connect(row, &QuickFindRow::clicked, this, [this, position] { clickRow(position); });
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
            m_pool.append(row);
        }
        row->setVisible(true);
        m_rows.append(row);
    }
    // Rows left over from a longer earlier list stay in the pool, hidden, for later reuse.
    for (qsizetype i = m_results.size(); i < m_pool.size(); ++i)
        m_pool[i]->setVisible(false);
    // The empty state looks at the text as typed: spaces alone find nothing and give no hint.
    m_emptyTitle->setText(m_field->text().isEmpty() ? QStringLiteral("Type to search your screenshots")
                                                    : QStringLiteral("No matches"));
    m_emptyHint->setVisible(m_field->text().isEmpty());
    m_copyHint->setVisible(!m_results.isEmpty());
    // Page 0 is the empty state and page 1 is the scrolled list.
    m_stack->setCurrentIndex(m_results.isEmpty() ? 0 : 1);
    showIndex();
    // Copies only if a Return was deferred for exactly this search and the view is still visible.
    // std::exchange clears the request in either case, so no later list can act on it.
    if (std::exchange(m_copyOnceShown, 0) == serial && isVisible())
        copySelected();
}

void QuickFindView::copyWhenShown()
{
    // Return typed right after the text copies the first match of that text,
    // not a row of the text before it.
    if (searching())
        m_copyOnceShown = m_searchesAsked;
    else
        copySelected();
}

void QuickFindView::copySelected()
{
    // With no results, or an index out of range, Return and clicks copy nothing.
    if (m_index < 0 || m_index >= m_results.size())
        return;
    const Shot shot = m_results[m_index];
    // self becomes null if the view is deleted before the callback runs, and the callback then
    // does nothing.
    QPointer<QuickFindView> self(this);
    m_store.withAccess({shot}, [this, self, shot] {
        if (!self)
            return;
        m_store.copyImage(shot);
        m_panel.close();
    });
}

void QuickFindView::moveSelection(int step)
{
    // The index is clamped to the list. With no results the upper bound is max(-1, 0) = 0, so it
    // stays at 0, and at either end it does not move.
    if (step > 0)
        m_index = std::min(m_index + 1, std::max(int(m_results.size()) - 1, 0));
    else
        m_index = std::max(m_index - 1, 0);
    showIndex();
}

void QuickFindView::clickRow(int position)
{
    // position is the pool index given to the row when it was made, which equals its result index.
    m_index = position;
    showIndex();
    copySelected();
}

void QuickFindView::showIndex()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == m_index);
    // Guards the empty list, where m_index is 0 but there is no row.
    if (m_index < m_rows.size()) {
        // The selected row in the middle of the list.
        QuickFindRow *row = m_rows[m_index];
        // The y margin of half the viewport's height scrolls so that there is room above and below
        // the row's centre, keeping the selected row near the middle when the list is long enough.
        m_scroll->ensureVisible(row->x() + row->width() / 2, row->y() + row->height() / 2, 0,
                                m_scroll->viewport()->height() / 2);
    }
}

QString QuickFindView::emptyTitle() const
{
    // Empty while results are listed, since the empty state is not showing then.
    return m_results.isEmpty() ? m_emptyTitle->text() : QString();
}

bool QuickFindView::emptyHintShown() const
{
    return m_results.isEmpty() && !m_emptyHint->isHidden();
}

bool QuickFindView::copyHintShown() const
{
    return !m_copyHint->isHidden();
}

bool QuickFindView::eventFilter(QObject *watched, QEvent *event)
{
    // The three handled keys return true, so the line edit never receives them. Every other key
    // reaches the field as usual.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape:
            m_panel.close();
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickFindView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Typing decodes a few dozen thumbnails and runs a search a key; once the
    // panel is gone the companion goes back to waiting for a key.
    freed_memory::releaseInBackground();
}

// ---- QuickFindPanel ---------------------------------------------------------

QuickFindPanel::QuickFindPanel(std::unique_ptr<WindowFocus> focus)
    : m_focus(focus ? std::move(focus) : makeX11WindowFocus(app_identity::bundleIdentifier()))
{
    // Hidden when the user goes to another application; the window to give back is kept.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // This only hides the panel. close() is not called, so the focus is not handed back and
        // m_previous stays set.
        if (state != Qt::ApplicationActive && m_panel)
            m_panel->hide();
    });
}

QuickFindPanel::~QuickFindPanel()
{
    // The panel has no parent to delete it. Its child view, m_view, goes with it.
    delete m_panel;
}

bool QuickFindPanel::isOpen() const
{
    return m_panel && m_panel->isVisible();
}

// The panel's bottom edge sits 12% of the available height above the centre, centred horizontally.
// For an area at (0, 0) sized 1000×800 and a 600×200 panel, the centre is 400, minus 96 and minus
// 200 gives y 104, and x is 500 - 300 = 200.
QPoint QuickFindPanel::placement(const QRect &available, const QSize &size)
{
    const double centreY = available.y() + available.height() / 2.0;
    const int y = int(std::lround(centreY - 0.12 * available.height() - size.height()));
    // On a screen less than about 3.2 panel heights high that edge would put
    // the search field above the screen: the panel then stays at the top.
    return {int(available.x() + available.width() / 2.0 - size.width() / 2.0), std::max(available.y(), y)};
}

bool QuickFindPanel::shouldReactivate(const std::optional<PreviousWindow> &previous,
                                      const std::optional<QString> &ours)
{
    // True only when a previous window was recorded and its application id differs from ours,
    // including when ours is unknown.
    return previous && previous->appID != ours;
}

void QuickFindPanel::open(Store &store)
{
    // Read before this application takes the focus.
    m_previous = m_focus->active();
    // The search's thread and connection are readied while the panel shows,
    // not by the first key.
    store.prepareSearch();
    // The panel and its view are made on the first open and kept, so later opens reuse them with
    // the last search.
    if (!m_panel) {
        m_panel = floating_panel::create(QStringLiteral("Quick Find"));
        m_view = new QuickFindView(store, *this, m_panel);
        m_panel->layout()->addWidget(m_view);
        m_panel->setFixedSize(size);
    }
    // The panel is placed again on each open. Without a primary screen it keeps its last position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_panel->move(placement(screen->availableGeometry(), m_panel->size()));
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_view->field()->setFocus();
    // The last search stays, selected as a search field's text is when it
    // takes the focus: typing starts a new one, an arrow key edits the old.
    m_view->field()->selectAll();
    // Reruns the kept query, so the list reflects shots stored since the panel last closed.
    m_view->search();
}

void QuickFindPanel::close()
{
    if (m_panel)
        m_panel->hide();
    // The focus goes back only to a window of another application recorded at open.
    if (shouldReactivate(m_previous, app_identity::bundleIdentifier()))
        m_focus->activate(*m_previous);
    // Cleared so that a second close, or the hide on deactivation, cannot reactivate the same
    // window again.
    m_previous.reset();
}
