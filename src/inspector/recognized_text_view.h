// The content of the inspector's recognised-text section: a progress row while
// recognition has not run, "No text found", or the text with a find field,
// the match count and the matches marked.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// A read-only, selectable text box as tall as its text, up to a limit, and
// scrolling beyond it instead of growing the form.
class FittedTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int maximumHeight = 240;

    explicit FittedTextBrowser(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Measured {
        int width = -1;
        int revision = -1;
        int characters = -1;
        int height = 0;
    };
    mutable Measured m_measured;
};

class RecognizedTextView : public QWidget {
    Q_OBJECT
public:
    explicit RecognizedTextView(QWidget *parent = nullptr);

    // Marks are worked out again only when the text or the query changed.
    void setText(bool ocrDone, const QString &ocr);
    QString query() const;
    void setQuery(const QString &query);

    // For tests and the form: what the section shows now.
    enum class State { reading, noText, text };
    State state() const;
    QLabel *countLabel() const { return m_count; }
    QToolButton *clearButton() const { return m_clear; }
    QLineEdit *findField() const { return m_find; }
    FittedTextBrowser *textBox() const { return m_box; }

private:
    void remark();

    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_find = nullptr;
    QToolButton *m_clear = nullptr;
    QLabel *m_count = nullptr;
    FittedTextBrowser *m_box = nullptr;
    bool m_ocrDone = false;
    QString m_ocr;
    // What the marks were last worked out for.
    QString m_markedText;
    QString m_markedQuery;
    bool m_marked = false;
};
