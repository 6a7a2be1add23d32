// A code's payload in at most two lines, cut at the end of the second when
// longer. What the user selects or copies of it is always the whole payload,
// never the cut text on screen.
#pragma once

#include <QLabel>
#include <QString>

class PayloadLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int maxLines = 2;

    explicit PayloadLabel(const QString &payload, QWidget *parent = nullptr);

    const QString &payload() const { return m_payload; }
    bool isSelected() const { return m_selected; }
    // Selects the whole payload (the X11 selection takes it too).
    void selectAll();
    void copy() const;

    // The payload laid out in `width`, breaking anywhere, in at most two lines.
    static QString shown(const QString &payload, const QFont &font, int width);

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void setSelected(bool selected);

    QString m_payload;
    bool m_selected = false;
};
