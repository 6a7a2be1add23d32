/*
 * Shows a list of tags as rounded capsules, each with the tag's text and a small remove button.
 * TagChip paints its own capsule and text. When a maximum width is set, it shortens the text in
 * the middle so the capsule fits. Its button emits removeRequested with the full tag. TagChips
 * rebuilds its chips in a FlowLayout whenever setTags gets a different list, and forwards each
 * removal to the callback it was built with. On every resize it caps each chip's width at its own
 * width.
 */
#include "inspector/tag_chips.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>

#include "inspector/flow_layout.h"
#include "inspector/inspector_style.h"
#include "inspector/plain_text.h"
#include "platform/symbols.h"

namespace {

// Horizontal padding is applied on both sides of a chip, and `gap` separates the text from the
// remove button.
constexpr int paddingX = 7;
constexpr int paddingY = 3;
constexpr int gap = 3;

} // namespace

TagChip::TagChip(const QString &tag, QWidget *parent) : QWidget(parent), m_tag(tag)
{
    setFont(inspector_style::caption(font()));
    setToolTip(plain_text::toolTip(tag));
    setAccessibleName(tag);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setFocusPolicy(Qt::NoFocus);
    // The button is as tall as one line of the chip's font, so it lines up with the text; the icon
    // is two pixels smaller so it fits inside the button.
    const int side = QFontMetrics(font()).height();
    m_remove->setIconSize(QSize(side - 2, side - 2));
    m_remove->setFixedSize(side, side);
    m_remove->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill")));
    m_remove->setText(QStringLiteral("×"));
    m_remove->setToolTip(QStringLiteral("Remove Tag"));
    m_remove->setAccessibleName(QStringLiteral("Remove tag %1").arg(tag));
    // The signal carries the full stored tag, never the shortened text that is shown.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_tag); });
    // m_maxWidth starts at QWIDGETSIZE_MAX, so until a limit is set the whole tag is shown.
    elide();
}

void TagChip::setMaximumChipWidth(int width)
{
    if (width == m_maxWidth)
        return;
    m_maxWidth = width;
    elide();
}

void TagChip::elide()
{
    const QFontMetrics metrics(font());
    // Everything but the text: both paddings, the gap and the button. With a 14 px button that is
    // 14+3+14=31, so a 200 px limit leaves 169 px for text.
    const int fixed = 2 * paddingX + gap + m_remove->width();
    const QString text = plain_text::oneLine(m_tag);
    // The text width never drops below one ellipsis, so a very narrow limit still shows "…" rather
    // than passing a negative width.
    m_shown = metrics.elidedText(text, Qt::ElideMiddle, std::max(metrics.horizontalAdvance(QChar(0x2026)), m_maxWidth - fixed));
    // sizeHint depends on m_shown, so the layout must ask again.
    updateGeometry();
    update();
}

QSize TagChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = std::max(metrics.height(), m_remove->height()) + 2 * paddingY;
    return QSize(2 * paddingX + metrics.horizontalAdvance(m_shown) + gap + m_remove->width(), height);
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inspector_style::quaternaryFill(palette()));
    // A half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height rounds the ends fully.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const QRect text(paddingX, 0, metrics.horizontalAdvance(m_shown), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_shown);
    // The button is placed at each paint, so it follows the chip's current size: at the right
    // padding and centred vertically.
    m_remove->move(width() - paddingX - m_remove->width(), (height() - m_remove->height()) / 2);
}

TagChips::TagChips(std::function<void(const QString &)> remove, QWidget *parent)
    : QWidget(parent), m_remove(std::move(remove))
{
    m_flow = new FlowLayout(spacing, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the layout give more height when the chips wrap onto more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<TagChip *> TagChips::chips() const
{
    QList<TagChip *> list;
    for (int i = 0; i < m_flow->count(); ++i) {
        // Layout items that hold no TagChip are skipped.
        if (auto *chip = qobject_cast<TagChip *>(m_flow->itemAt(i)->widget()))
            list.append(chip);
    }
    return list;
}

void TagChips::setTags(const QStringList &tags)
{
    // An equal list keeps the existing chips as they are.
    if (tags == m_tags)
        return;
    m_tags = tags;
    // takeAt(0) returns null once the layout is empty; each chip and its layout item are deleted.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &tag : tags) {
        auto *chip = new TagChip(tag, this);
        connect(chip, &TagChip::removeRequested, this, [this](const QString &t) {
            // The callback may be empty, so it is checked before it is called.
            if (m_remove)
                m_remove(t);
        });
        m_flow->addWidget(chip);
    }
    // New chips get the current width limit straight away.
    limitChips();
    updateGeometry();
}

void TagChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    limitChips();
}

void TagChips::limitChips()
{
    // A chip never passes the pane's edge: the tag is cut in the middle.
    const int limit = width() > 0 ? width() : flow::defaultLimit;
    for (TagChip *chip : chips())
        chip->setMaximumChipWidth(limit);
}
