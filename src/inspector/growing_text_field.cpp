/*
 * A QTextEdit whose height follows its wrapped text. heightForWidth lays the document out at the
 * width asked, clamps the result between the minimum and maximum line counts, and caches it. The
 * contentsChanged connection and resizeEvent call updateGeometry, so the layout asks for the
 * height again after a change. Return is taken over for submitting, and pasted text is limited to
 * plain text, flattened onto one line in a single-line field.
 */
#include "inspector/growing_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

GrowingTextField::GrowingTextField(int minLines, int maxLines, bool multiline, QWidget *parent)
    : QTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines), m_multiline(multiline)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A field that grows to its whole text has nothing to scroll.
    setVerticalScrollBarPolicy(maxLines == unlimited ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(3);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

void GrowingTextField::setText(const QString &text)
{
    // Equal text returns early and leaves the cursor and contents as they are; otherwise the new
    // text replaces the old and the cursor moves to its end.
    if (toPlainText() == text)
        return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

int GrowingTextField::heightForLines(int lines) const
{
    // Example: with a line spacing of 17, 2 lines and a frame width of 1, the height is 34 + 2·3 +
    // 2 = 42 pixels.
    return lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2 * frameWidth();
}

int GrowingTextField::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    // Layouts ask several times per pass: the answer is kept until the text
    // or the width changes.
    if (m_measured.width == width && m_measured.revision == doc->revision() && m_measured.characters == doc->characterCount())
        return m_measured.height;
    // The document's text width is changed only for the measurement and then put back, so asking
    // about a width other than the shown one leaves the visible layout unchanged.
    const qreal old = doc->textWidth();
    // The frame is taken off both sides. The result is at least 1, so a zero or negative width
    // still lays out.
    const qreal wanted = std::max(1, width - 2 * frameWidth());
    if (old != wanted)
        doc->setTextWidth(wanted);
    const int content = int(std::ceil(doc->size().height())) + 2 * frameWidth();
    if (old != wanted)
        doc->setTextWidth(old);
    const int least = heightForLines(m_minLines);
    // With unlimited lines there is only a floor. Otherwise taller text is capped at maxLines, and
    // the vertical scroll bar covers the rest.
    const int height = m_maxLines == unlimited ? std::max(content, least)
                                               : std::clamp(content, least, heightForLines(m_maxLines));
    // The revision and the character count are both part of the key, so any edit forces a new
    // measurement.
    m_measured = {width, doc->revision(), doc->characterCount(), height};
    return height;
}

QSize GrowingTextField::sizeHint() const
{
    // Until the field has been given a width of at least 120, the hint measures at 120 pixels.
    const int width = std::max(this->width(), 120);
    return QSize(width, heightForWidth(width));
}

QSize GrowingTextField::minimumSizeHint() const
{
    return QSize(60, heightForLines(m_minLines));
}

void GrowingTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width can change how the text wraps. updateGeometry runs only when the wanted height
    // differs from the current one, which stops a resize that keeps the height from asking the
    // layout again.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void GrowingTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift or Alt turns Return into a line break only in a multiline field. In a single-line
        // field every Return submits, and the key never reaches QTextEdit, so no break is typed.
        const bool newline = event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier);
        if (m_multiline && newline) {
            textCursor().insertText(QStringLiteral("\n"));
            return;
        }
        emit submitted();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool GrowingTextField::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void GrowingTextField::insertFromMimeData(const QMimeData *source)
{
    // Plain text only; a one-line field takes pasted lines as one.
    QString text = source->text();
    if (!m_multiline) {
        // "\r\n" is replaced first so that a two-character line end becomes one space, not two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    textCursor().insertText(text);
}
