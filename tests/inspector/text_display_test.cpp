// Finding inside one shot's text, and showing outside text as plain text:
// match counting, marks, the three states of the section, code payloads that
// may be opened.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

#include "inspector/code_address.h"
#include "inspector/ocr_display.h"
#include "inspector/plain_text.h"
#include "inspector/recognized_text_view.h"

namespace {

// The marked runs of a document, as text.
QStringList markedRuns(const QTextDocument &document)
{
    QStringList runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::BackgroundBrush))
                runs.append(fragment.text());
        }
    }
    return runs;
}

} // namespace

TEST(OcrDisplay, MatchesIgnoreCaseOnlyAndNeverOverlap)
{
    struct Case {
        const char *text;
        const char *query;
        int count;
    };
    const Case cases[] = {
        {"Foo bar foo", "   ", 0},
        {"Foo bar foo", "", 0},
        {"Foo bar FOO", " foo ", 2},
        {"aaaa", "aa", 2},
        {"aaa", "aa", 1},
        {"café cafe", "e", 1},
        {"café cafe", "é", 1},
        {"CAFÉ", "café", 1},
        {"one\ntwo one\tone", "one", 3},
        {"Straße", "STRASSE", 0},
        {"", "x", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ocr_display::matchCount(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.count)
            << c.text << " / " << c.query;
}

TEST(OcrDisplay, MarksEachMatchInTheTextsOwnCaseAndNothingBetween)
{
    const QString text = QStringLiteral("Total: 12\ntotal due\nTOTAL paid");
    QTextDocument document;
    const QList<ocr_display::Match> found = ocr_display::matches(text, QStringLiteral(" total "));
    ASSERT_EQ(found.size(), 3);
    ocr_display::highlighted(document, text, found, QColor(0, 0, 255, 64));
    EXPECT_EQ(document.toPlainText(), text);
    EXPECT_EQ(markedRuns(document), QStringList({"Total", "total", "TOTAL"}));

    // A query of spaces marks nothing.
    ocr_display::highlighted(document, text, ocr_display::matches(text, QStringLiteral("  ")), Qt::blue);
    EXPECT_TRUE(markedRuns(document).isEmpty());
}

TEST(OcrDisplay, SectionShowsProgressNoTextOrTheTextWithItsFindRow)
{
    RecognizedTextView view;
    view.resize(300, 400);
    view.setText(false, QString());
    EXPECT_EQ(view.state(), RecognizedTextView::State::reading);
    view.setText(true, QString());
    EXPECT_EQ(view.state(), RecognizedTextView::State::noText);
    view.setText(true, QStringLiteral("alpha beta alpha"));
    EXPECT_EQ(view.state(), RecognizedTextView::State::text);
    EXPECT_TRUE(view.countLabel()->isHidden());
    EXPECT_TRUE(view.clearButton()->isHidden());

    view.findField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(view.countLabel()->isHidden());
    EXPECT_FALSE(view.clearButton()->isHidden());
    EXPECT_EQ(view.countLabel()->text(), "0 matches");

    view.findField()->setText(QStringLiteral("ALPHA"));
    EXPECT_EQ(view.countLabel()->text(), "2 matches");
    EXPECT_EQ(markedRuns(*view.textBox()->document()), QStringList({"alpha", "alpha"}));

    view.clearButton()->click();
    EXPECT_TRUE(view.query().isEmpty());
    EXPECT_TRUE(view.countLabel()->isHidden());
    EXPECT_TRUE(view.clearButton()->isHidden());
    EXPECT_TRUE(markedRuns(*view.textBox()->document()).isEmpty());
}

TEST(OcrDisplay, ATextPreparedOnAWorkerShowsAsSetTextWouldAndFollowsTheFindTextTypedMeanwhile)
{
    RecognizedTextView view;
    view.resize(300, 400);
    view.setText(true, QStringLiteral("the first shot"));
    view.setPending();
    // Nothing of the text shown so far is drawn while the next is prepared.
    EXPECT_TRUE(view.textBox()->isPending());

    const QString text = QStringLiteral("alpha beta alpha\u0007");
    PreparedText prepared;
    std::thread([&] { prepared = RecognizedTextView::prepare(text, QStringLiteral("alpha"), view.look()); }).join();
    ASSERT_TRUE(prepared.document);
    EXPECT_EQ(prepared.document->thread(), view.thread());
    view.findField()->setText(QStringLiteral("alpha"));
    view.setPrepared(std::move(prepared));
    EXPECT_FALSE(view.textBox()->isPending());
    EXPECT_EQ(view.state(), RecognizedTextView::State::text);
    EXPECT_EQ(view.textBox()->document()->toPlainText(), QStringLiteral("alpha beta alpha\u2407"));
    EXPECT_EQ(view.countLabel()->text(), "2 matches");
    EXPECT_EQ(markedRuns(*view.textBox()->document()), QStringList({"alpha", "alpha"}));
    EXPECT_EQ(view.textBox()->document()->defaultFont(), view.look().font);

    // The find text changed while the text was prepared: the marks follow it.
    std::thread([&] { prepared = RecognizedTextView::prepare(text, QStringLiteral("alpha"), view.look()); }).join();
    view.findField()->setText(QStringLiteral("beta"));
    view.setPrepared(std::move(prepared));
    EXPECT_EQ(view.countLabel()->text(), "1 matches");
    EXPECT_EQ(markedRuns(*view.textBox()->document()), QStringList({"beta"}));
}

TEST(OcrDisplay, RecognisedTextIsNeverReadAsMarkup)
{
    RecognizedTextView view;
    const QString text = QStringLiteral("<img src=\"/etc/passwd\"> <b>bold</b> &amp;");
    view.setText(true, text);
    EXPECT_EQ(view.textBox()->document()->toPlainText(), text);
    EXPECT_TRUE(view.textBox()->document()->toHtml().contains("&lt;img"));
}

TEST(PlainText, ControlCharactersBecomeVisibleAndTooltipsAreEscaped)
{
    EXPECT_EQ(plain_text::oneLine(QStringLiteral("a\nb\tc\x1b")), QStringLiteral("a\u240Ab\u2409c\u241B"));
    EXPECT_EQ(plain_text::visible(QStringLiteral("a\nb\tc"), true), QStringLiteral("a\nb\tc"));
    EXPECT_EQ(plain_text::oneLine(QStringLiteral("x\u202Egnp.exe")), QStringLiteral("x\uFFFDgnp.exe"));
    EXPECT_EQ(plain_text::oneLine(QStringLiteral("ok é 😀")), QStringLiteral("ok é 😀"));
    const QString tip = plain_text::toolTip(QStringLiteral("<img src=x>"));
    EXPECT_TRUE(tip.contains("&lt;img src=x&gt;"));
    EXPECT_FALSE(tip.contains("<img"));
}

TEST(CodeAddress, OnlyWebMailAndTelephoneAddressesOpen)
{
    struct Case {
        const char *payload;
        const char *opened; // nullptr: no "Open"
    };
    const Case cases[] = {
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"HTTP://example.com", "http://example.com"},
        {"just some words", nullptr},
        {"file:///etc/passwd", nullptr},
        {"file:/home/user/run.sh", nullptr},
        {"ssh://host", nullptr},
        {"javascript:alert(1)", nullptr},
        {"vscode://file/x", nullptr},
        {"https:///nohost", nullptr},
        {"mailto:me@example.com", "mailto:me@example.com"},
        {"mailto:me@example.com?subject=Hi&body=Text&attach=/etc/passwd",
         "mailto:me@example.com?subject=Hi&body=Text"},
        {"mailto:me@example.com?ATTACHMENT=~/.ssh/id_rsa&cc=x@y.z", "mailto:me@example.com"},
        {"mailto:?attach=/etc/passwd", nullptr},
        {"tel:+1-555-0100", "tel:+1-555-0100"},
        {"tel:;phone-context=evil", nullptr},
        {"WIFI:S:home;T:WPA;P:secret;;", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = code_address::openable(QString::fromUtf8(c.payload));
        if (!c.opened) {
            EXPECT_FALSE(url.has_value()) << c.payload;
            continue;
        }
        ASSERT_TRUE(url.has_value()) << c.payload;
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.opened)) << c.payload;
    }
}

TEST(OcrDisplay, TheTextBoxIsAsTallAsItsTextUpToItsLimit)
{
    // It grows with the lines of the text, wrapped at the width, and past its
    // limit it scrolls instead.
    enum class Height { oneLine, taller, capped };
    struct Row {
        QString text;
        int width;
        Height height;
    };
    const QString paragraph = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit ");
    const Row rows[] = {
        {QStringLiteral("one line"), 280, Height::oneLine},
        {paragraph.repeated(3), 2000, Height::oneLine},
        {paragraph.repeated(3), 120, Height::taller},
        {paragraph.repeated(12), 120, Height::capped},
        {QStringLiteral("line\n").repeated(3), 280, Height::taller},
        {QStringLiteral("line\n").repeated(60), 280, Height::capped},
        {QStringLiteral("line\n").repeated(60), 2000, Height::capped},
    };
    FittedTextBrowser reference;
    reference.setPlainText(QStringLiteral("one line"));
    const int oneLine = reference.heightForWidth(280);
    ASSERT_LT(oneLine, FittedTextBrowser::maximumHeight);
    for (const Row &row : rows) {
        FittedTextBrowser box;
        box.setPlainText(row.text);
        const int height = box.heightForWidth(row.width);
        switch (row.height) {
        case Height::oneLine: EXPECT_EQ(height, oneLine) << row.width; break;
        case Height::taller:
            EXPECT_GT(height, oneLine) << row.width;
            EXPECT_LT(height, FittedTextBrowser::maximumHeight) << row.width;
            break;
        case Height::capped: EXPECT_EQ(height, FittedTextBrowser::maximumHeight) << row.width; break;
        }
        // Asked again after the text changed, it answers for the new text.
        box.setPlainText(QStringLiteral("x"));
        EXPECT_EQ(box.heightForWidth(row.width), oneLine) << row.width;
    }
}

TEST(OcrDisplay, ATwoLineTextShowsInTwoLinesWithoutAScrollBar)
{
    // At widths where the lines fit the box but not the box less a scroll
    // bar, the bar that an earlier, narrower layout showed used to stay: beside
    // it the text wrapped to a third line, which hid behind the bar. The fonts
    // are the default style's and the GNOME desktop's (whose size falls
    // between whole pixels).
    const QString text = QStringLiteral("Invoice 2024-118\nTotal due: 42.00 EUR");
    QFont gnome(QStringLiteral("Sans"));
    gnome.setPointSizeF(10);
    for (const QFont &font : {QApplication::font(), gnome}) {
        const int lineWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Total due: 42.00 EUR"));
        int narrowest = 0;
        // From where the longer line wraps to well past it, a pixel at a time.
        for (int width = lineWidth; width <= lineWidth + 60; ++width) {
            SCOPED_TRACE(font.family().toStdString() + " at " + std::to_string(width));
            QWidget window;
            window.setFont(font);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *view = new RecognizedTextView;
            layout->addWidget(view);
            layout->addStretch(1);
            view->setPrepared(RecognizedTextView::prepare(text, QString(), view->look()));
            FittedTextBrowser *box = view->textBox();
            const int twoLines = box->heightForWidth(2 * lineWidth);
            // Narrower, the text needs three lines.
            if (box->heightForWidth(width) != twoLines)
                continue;
            if (!narrowest)
                narrowest = width;
            window.resize(width, 400);
            window.show();
            // Until the layouts are done: each pass may ask for another.
            for (int pass = 0; pass < 4; ++pass)
                QCoreApplication::processEvents();
            ASSERT_EQ(box->width(), width);
            EXPECT_EQ(box->height(), twoLines);
            EXPECT_FALSE(box->verticalScrollBar()->isVisible());
            EXPECT_EQ(box->document()->lineCount(), 2);
            EXPECT_LE(box->document()->size().height(), box->viewport()->height()) << "the whole text shows";
        }
        EXPECT_GT(narrowest, lineWidth) << "the widths tried start where the text needs three lines";
        EXPECT_LT(narrowest, lineWidth + 40) << "and take in the widths where a scroll bar would make it three";
    }
}
