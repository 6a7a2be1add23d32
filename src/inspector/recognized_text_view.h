// The content of the inspector's recognised-text section: a progress row while
// recognition has not run, "No text found", or the text with a find field,
// the match count and the matches marked.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBrowser>
#include <QTextOption>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTextDocument;
class QToolButton;

// A recognised text made ready to show away from the main thread: the text as
// shown with the matches of a find text marked, in a document that belongs to
// the main thread and is not laid out yet.
struct PreparedText {
    // Hands a document that was never shown back to its thread for deletion,
    // whichever thread drops it.
    struct Release {
        void operator()(QTextDocument *document) const;
    };
    QString ocr;
    QString query;
    qsizetype matchCount = 0;
    std::unique_ptr<QTextDocument, Release> document;
};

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

    // While pending the box keeps its room but shows none of its text.
    void setPending(bool pending);
    bool isPending() const { return m_pending; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pending = false;
    struct Measured {
        const QTextDocument *document = nullptr;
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

    // How a prepared document must look to match the box.
    struct Look {
        QFont font;
        qreal margin = 0;
        QColor mark;
        QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    };
    Look look() const;
    // What setText() shows for a text and a find text, worked out on any thread.
    static PreparedText prepare(const QString &ocr, const QString &query, const Look &look);
    // Shows a prepared text in one step (a recognised text that is not
    // empty); marked again here if the find text changed meanwhile.
    void setPrepared(PreparedText prepared);
    // Hides the text shown so far, keeping its room, until the next one is set.
    void setPending();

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
