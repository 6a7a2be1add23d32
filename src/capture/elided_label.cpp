#include "capture/elided_label.h"

#include <QFontMetrics>
#include <QTextLayout>

#include "core/shown_text.h"

namespace elided_text {

QString lines(const QString &text, const QFont &font, int width, int lines, QTextOption::WrapMode wrap)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList kept;
    int lastStart = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lastStart = line.textStart();
        kept.append(text.mid(line.textStart(), line.textLength()));
    }
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    // Text that fits comes back as it is, for a label that wraps it at words
    // itself; no label breaks it anywhere else, so then it comes in its lines.
    if (!more || kept.isEmpty())
        return wrap == QTextOption::WordWrap ? text : kept.join(QLatin1Char('\n'));
    // The last line kept takes the rest of the text, cut to fit.
    kept.last() = QFontMetrics(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
    for (QString &line : kept)
        line = line.trimmed();
    return kept.join(QLatin1Char('\n'));
}

} // namespace elided_text

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    // It shows names and text from screenshots: never markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(shown_text::toolTip(text));
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_full, m_mode, std::max(0, contentsRect().width())));
}
