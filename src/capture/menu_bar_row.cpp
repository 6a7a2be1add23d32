/*
 * One row of a list showing a screenshot: its thumbnail, a title, the file name, the time and
 * where it is kept, and a badge when sensitive findings exist. refresh() asks the store whether
 * the shot is protected, and if so shows placeholder text and a locked thumbnail. A left press and
 * release inside the row opens the shot. Moving past the drag distance starts a file drag instead,
 * except for a protected shot. A right click pops up a menu of store actions, and hovering paints
 * a rounded tint.
 */
#include "capture/menu_bar_row.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "core/shown_text.h"
#include "capture/elided_label.h"
#include "capture/scaled_font.h"
#include "core/content_group.h"
#include "core/texts.h"
#include "gallery/thumb.h"
#include "platform/symbols.h"
#include "store/store.h"

MenuBarRow::MenuBarRow(Store &store, const Shot &shot, QWidget *parent) : QWidget(parent), m_store(store), m_shot(shot)
{
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(7, 6, 7, 6);
    row->setSpacing(12);
    m_thumb = new Thumb(this);
    m_thumb->setFixedSize(thumbSize);
    row->addWidget(m_thumb);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(scaledFont(font(), 0.95, QFont::Medium));
    // Middle elision keeps both the start and the end of a long file name.
    m_name = new ElidedLabel(Qt::ElideMiddle, this);
    m_name->setFont(scaledFont(font(), 0.85));
    m_name->setForegroundRole(QPalette::PlaceholderText);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(0);
    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    m_place = new QLabel(this);
    m_place->setTextFormat(Qt::PlainText);
    m_place->setFont(scaledFont(font(), 0.8));
    m_place->setForegroundRole(QPalette::PlaceholderText);
    timeRow->addWidget(m_time);
    timeRow->addWidget(m_place);
    timeRow->addStretch();
    // The three lines stay together, centred beside the taller thumbnail.
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_name);
    texts->addLayout(timeRow);
    texts->addStretch();
    // The stretch factor of 1 lets the text column take all spare width, which pushes the badge to
    // the right edge.
    row->addLayout(texts, 1);

    m_badge = new QLabel(this);
    m_badge->setPixmap(symbols::icon(QStringLiteral("exclamationmark.shield")).pixmap(14, 14));
    m_badge->setToolTip(QStringLiteral("May contain secrets"));
    row->addWidget(m_badge);
    refresh();
}

QString MenuBarRow::timeText(const Shot &shot)
{
    // Only the time of day is shown, in the locale's short format; the date is left out.
    return QLocale().toString(dateTimeOf(shot.date).time(), QLocale::ShortFormat);
}

QString MenuBarRow::placeSuffix(const Shot &shot)
{
    // The leading separator joins straight onto the time label, because the time row has no
    // spacing.
    return shot.filed ? QStringLiteral(" · Library") : QStringLiteral(" · Inbox");
}

void MenuBarRow::refresh()
{
    // Protection comes from the store at each refresh, so calling refresh() again picks up a
    // change of lock state.
    const bool locked = m_store.isProtected(m_shot);
    m_thumb->setShot(m_shot, locked);
    m_title->setText(locked ? QStringLiteral("Sensitive screenshot") : shown_text::visible(ContentGroup::forShot(m_shot).title));
    m_name->setFullText(locked ? QStringLiteral("Preview locked") : shown_text::visible(m_shot.name));
    m_time->setText(timeText(m_shot));
    m_place->setText(placeSuffix(m_shot));
    // Shown whether or not the shot is locked.
    m_badge->setVisible(!m_shot.sensitive.isEmpty());
}

std::optional<QMimeData *> MenuBarRow::dragData() const
{
    // A protected shot yields no drag data, so no file of it leaves by a drag; otherwise the new
    // QMimeData is handed to the caller.
    if (m_store.isProtected(m_shot))
        return std::nullopt;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(m_shot.path)});
    return data;
}

QMenu *MenuBarRow::contextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The shot is copied and the store captured by pointer, so the actions act on the shot as it
    // was when the menu opened; the `this` context drops them if the row is destroyed.
    const Shot shot = m_shot;
    Store *store = &m_store;
    menu->addAction(QStringLiteral("Open"), this, [store, shot] { store->open(shot); });
    menu->addAction(texts::revealInFileManager(), this, [store, shot] { store->reveal(shot); });
    menu->addAction(QStringLiteral("Copy Image"), this, [store, shot] { store->copyImage(shot); });
    QAction *copyText = menu->addAction(QStringLiteral("Copy Text"), this, [store, shot] { store->copyText(shot); });
    // Copy Text is disabled when no text was read from the shot.
    copyText->setEnabled(!shot.ocr.isEmpty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move to Trash"), this, [store, shot] { store->trash({shot}); });
    return menu;
}

void MenuBarRow::paintEvent(QPaintEvent *)
{
    // Outside a hover nothing is painted, so the parent's background shows through.
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = palette().color(QPalette::Text);
    // The text colour at 8% opacity keeps the tint readable on both light and dark palettes.
    fill.setAlphaF(0.08);
    painter.fillPath(shape, fill);
}

void MenuBarRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void MenuBarRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void MenuBarRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
}

void MenuBarRow::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the Manhattan length: with a drag distance of 10, a move of 4 right and 5
    // down sums to 9 and starts no drag.
    if (!m_pressAt || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before the drag, so the later release does not also open the shot and one press
    // starts at most one drag.
    m_pressAt.reset();
    const std::optional<QMimeData *> data = dragData();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(*data);
    drag->setPixmap(m_thumb->grab().scaled(thumbSize / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A copy action only, so a drop never moves the shot's file.
    drag->exec(Qt::CopyAction);
}

void MenuBarRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row, or one without an armed press, opens nothing.
    if (event->button() == Qt::LeftButton && m_pressAt && rect().contains(event->position().toPoint()))
        m_store.open(m_shot);
    m_pressAt.reset();
}

void MenuBarRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu(this);
    // The menu deletes itself when closed, since popup() returns at once and nothing else frees
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
