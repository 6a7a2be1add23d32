/*
 * Shows a code's payload as at most maxLines wrapped lines cut to fit the current width, worked
 * out again on each resize or font change. Selecting, the context menu and the copy shortcut
 * always act on the stored full payload, never on the shown text. Selection is drawn by switching
 * the label to the palette's highlight roles.
 */
#include "inspector/payload_label.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "capture/elided_label.h"
#include "inspector/plain_text.h"

PayloadLabel::PayloadLabel(const QString &payload, QWidget *parent) : QLabel(parent), m_payload(payload)
{
    // Payloads are outside input: never markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setToolTip(plain_text::toolTip(payload));
    // Width is Ignored so a long payload never widens the layout; the height follows the width
    // through heightForWidth.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout();
}

QString PayloadLabel::shown(const QString &payload, const QFont &font, int width)
{
    return elided_text::lines(plain_text::oneLine(payload), font, std::max(1, width), maxLines,
                              QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void PayloadLabel::relayout()
{
    // Before the first layout the contents width is zero, so the text is laid out for 240 pixels
    // until a real width arrives.
    const int width = contentsRect().width() > 0 ? contentsRect().width() : 240;
    const QString text = shown(m_payload, font(), width);
    // Setting the text only when it differs avoids needless repaints; updateGeometry lets the
    // layout ask again for the height, which can change between one and two lines.
    if (text != this->text()) {
        setText(text);
        updateGeometry();
    }
}

QSize PayloadLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().lineSpacing());
}

int PayloadLabel::heightForWidth(int width) const
{
    // The line count is the newlines in the cut text plus one: "abc\ndef" gives 2, so the height
    // is two line spacings plus the top and bottom margins.
    const int lines = int(shown(m_payload, font(), std::max(1, width)).count(QLatin1Char('\n'))) + 1;
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize PayloadLabel::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 240;
    return QSize(width, heightForWidth(width));
}

void PayloadLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void PayloadLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

void PayloadLabel::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setBackgroundRole(selected ? QPalette::Highlight : QPalette::NoRole);
    setForegroundRole(selected ? QPalette::HighlightedText : QPalette::NoRole);
    // The background is filled only while selected, so the highlight colour shows only then.
    setAutoFillBackground(selected);
}

void PayloadLabel::selectAll()
{
    setSelected(true);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Where the platform has a primary selection, it receives the full payload as well.
    if (clipboard && clipboard->supportsSelection())
        clipboard->setText(m_payload, QClipboard::Selection);
}

void PayloadLabel::copy() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_payload);
}

void PayloadLabel::mousePressEvent(QMouseEvent *event)
{
    // A part of the cut text is not a part of the payload: a press selects it all.
    if (event->button() == Qt::LeftButton)
        selectAll();
    QLabel::mousePressEvent(event);
}

void PayloadLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PayloadLabel::focusOutEvent(QFocusEvent *event)
{
    // The selection stays while its own menu is open.
    if (event->reason() != Qt::PopupFocusReason)
        setSelected(false);
    QLabel::focusOutEvent(event);
}

void PayloadLabel::contextMenuEvent(QContextMenuEvent *event)
{
    // The whole payload is selected before the menu opens, and the popup's focus change leaves it
    // selected (see focusOutEvent).
    selectAll();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, &PayloadLabel::copy);
    menu.exec(event->globalPos());
}
