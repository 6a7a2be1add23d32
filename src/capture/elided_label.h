// Text shortened to the room it has: one line cut in the middle, or at most
// a number of lines with the last one cut at the end.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QTextOption>

namespace elided_text {
// The text laid out in `width`, keeping at most `lines` lines; the last line
// kept ends in an ellipsis when text was left over. Lines break at words, or
// as `wrap` says (an address has no spaces to break at); text that fits is
// given back unbroken only when it breaks at words.
QString lines(const QString &text, const QFont &font, int width, int lines,
              QTextOption::WrapMode wrap = QTextOption::WordWrap);
} // namespace elided_text

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_full;
};
