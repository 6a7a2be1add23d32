// A text field that grows with its text between a number of lines, and that
// submits on Return. In a field of several lines Shift+Return or Alt+Return
// starts a new line; a single-line field (a file name) wraps long text
// instead of cutting it, and never takes a line break.
#pragma once

#include <QTextEdit>

class GrowingTextField : public QTextEdit {
    Q_OBJECT
public:
    // A field of `unlimited` lines grows to show all of its text.
    static constexpr int unlimited = 0;

    GrowingTextField(int minLines, int maxLines, bool multiline, QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text without moving the field's own undo history forward.
    void setText(const QString &text);
    void setPlaceholder(const QString &text) { setPlaceholderText(text); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int heightForLines(int lines) const;

    struct Measured {
        int width = -1;
        int revision = -1;
        int characters = -1;
        int height = 0;
    };
    mutable Measured m_measured;
    int m_minLines;
    int m_maxLines;
    bool m_multiline;
};
