#include "inspector/recognized_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "inspector/ocr_display.h"
#include "inspector/plain_text.h"
#include "platform/symbols.h"
#include "inspector/inspector_style.h"

namespace {

// The find row's rounded, lightly filled background.
class FindRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(inspector_style::quaternaryFill(palette()));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

QColor markColour(const QPalette &palette)
{
    QColor mark = palette.color(QPalette::Highlight);
    mark.setAlphaF(0.25);
    return mark;
}

} // namespace

void PreparedText::Release::operator()(QTextDocument *document) const
{
    if (!document)
        return;
    // On its own thread it goes at once: that is also where the application's
    // teardown drops answers still queued, under the lock that posting takes.
    if (document->thread() == QThread::currentThread())
        delete document;
    else
        document->deleteLater();
}

FittedTextBrowser::FittedTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(10);
    setFrameShape(QFrame::StyledPanel);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FittedTextBrowser::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    QTextDocument *doc = document();
    // Layouts ask several times per pass; laying a long text out again for
    // each answer would cost a frame on every focus change.
    if (m_measured.document == doc && m_measured.width == width && m_measured.revision == doc->revision()
        && m_measured.characters == doc->characterCount())
        return m_measured.height;
    // Every paragraph takes a line at least: a text of more paragraphs than
    // the limit holds needs no layout to know the answer, and most
    // recognised texts are such.
    const int lineHeight = QFontMetrics(doc->defaultFont()).height();
    const int lowest = doc->blockCount() * lineHeight + 2 * int(doc->documentMargin()) + frame;
    if (lowest >= maximumHeight) {
        m_measured = {doc, width, doc->revision(), doc->characterCount(), maximumHeight};
        return maximumHeight;
    }
    // A copy is laid out at the width the viewport will have: the shown
    // document is laid out lazily, a part at a time, and its size would
    // count only the part done; nor is it laid out twice more, there and back.
    const std::unique_ptr<QTextDocument> copy(doc->clone());
    copy->setTextWidth(std::max(1, width - frame));
    const int height = std::min(int(std::ceil(copy->size().height())) + frame, maximumHeight);
    m_measured = {doc, width, doc->revision(), doc->characterCount(), height};
    return height;
}

QSize FittedTextBrowser::sizeHint() const
{
    const int width = std::max(this->width(), 200);
    return QSize(width, heightForWidth(width));
}

QSize FittedTextBrowser::minimumSizeHint() const
{
    return QSize(60, std::min(maximumHeight, fontMetrics().height() + 2 * frameWidth() + 20));
}

void FittedTextBrowser::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    viewport()->update();
}

void FittedTextBrowser::paintEvent(QPaintEvent *event)
{
    // The viewport fills its own background.
    if (!m_pending)
        QTextBrowser::paintEvent(event);
}

void FittedTextBrowser::resizeEvent(QResizeEvent *event)
{
    // A text that fits has nothing to scroll. A bar left to show as needed
    // could stay from a narrower layout: lines that fit the box's width but
    // not its width less the bar wrap beside it to one more line than the box
    // is tall for, which needs the bar.
    const int wanted = heightForWidth(event->size().width());
    setVerticalScrollBarPolicy(wanted < maximumHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QTextBrowser::resizeEvent(event);
    if (wanted != height())
        updateGeometry();
}

RecognizedTextView::RecognizedTextView(QWidget *parent) : QWidget(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    const QFont caption = inspector_style::caption(font());

    auto *reading = new QWidget(m_pages);
    auto *readingRow = new QHBoxLayout(reading);
    readingRow->setContentsMargins(0, 0, 0, 0);
    readingRow->setSpacing(6);
    auto *busy = new QProgressBar(reading);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 8);
    readingRow->addWidget(busy, 0, Qt::AlignVCenter);
    readingRow->addWidget(inspector_style::secondaryLabel(QStringLiteral("Reading text…"), font(), reading), 1);
    m_pages->addWidget(reading);

    m_pages->addWidget(inspector_style::secondaryLabel(QStringLiteral("No text found"), font(), m_pages));

    auto *content = new QWidget(m_pages);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    QLabel *machineRead =
        inspector_style::secondaryLabel(QStringLiteral("Machine-read text · line breaks and order may be approximate"), caption, content);
    machineRead->setWordWrap(true);
    stack->addWidget(machineRead);

    auto *findRow = new FindRow(content);
    auto *row = new QHBoxLayout(findRow);
    row->setContentsMargins(7, 7, 7, 7);
    row->setSpacing(5);
    auto *glass = new QLabel(findRow);
    const int iconSize = fontMetrics().height();
    glass->setPixmap(symbols::pixmap(QStringLiteral("magnifyingglass"), iconSize,
                                     inspector_style::secondary(palette()), devicePixelRatioF()));
    row->addWidget(glass);
    m_find = new QLineEdit(findRow);
    m_find->setPlaceholderText(QStringLiteral("Find in text"));
    m_find->setAccessibleName(QStringLiteral("Find in recognized text"));
    m_find->setFrame(false);
    m_find->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = m_find->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_find->setPalette(clear);
    row->addWidget(m_find, 1);
    m_clear = new QToolButton(findRow);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill")));
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setToolTip(QStringLiteral("Clear text search"));
    m_clear->setAccessibleName(QStringLiteral("Clear text search"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->hide();
    row->addWidget(m_clear);
    stack->addWidget(findRow);

    m_count = inspector_style::secondaryLabel(QString(), caption, content);
    m_count->hide();
    stack->addWidget(m_count);

    m_box = new FittedTextBrowser(content);
    stack->addWidget(m_box);
    m_pages->addWidget(content);

    connect(m_find, &QLineEdit::textChanged, this, [this] { remark(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_find->clear(); });
    remark();
}

QString RecognizedTextView::query() const
{
    return m_find->text();
}

void RecognizedTextView::setQuery(const QString &query)
{
    if (m_find->text() != query)
        m_find->setText(query);
    else
        remark();
}

void RecognizedTextView::setText(bool ocrDone, const QString &ocr)
{
    m_ocrDone = ocrDone;
    m_ocr = ocr;
    m_box->setPending(false);
    remark();
}

RecognizedTextView::Look RecognizedTextView::look() const
{
    const QTextDocument *shown = m_box->document();
    return {shown->defaultFont(), shown->documentMargin(), markColour(palette()), m_box->wordWrapMode()};
}

PreparedText RecognizedTextView::prepare(const QString &ocr, const QString &query, const Look &look)
{
    PreparedText prepared;
    prepared.ocr = ocr;
    prepared.query = query;
    const QList<ocr_display::Match> found = ocr_display::matches(ocr, query);
    prepared.matchCount = found.size();
    // No layout yet: the box lays out what it shows, a part at a time.
    auto *document = new QTextDocument;
    document->setUndoRedoEnabled(false);
    // A null page lays nothing out until the box gives it its width: the
    // layout made on the main thread, and the box's own wrap mode set there,
    // would each lay out the first part of the text once more, at no width.
    document->setPageSize(QSizeF(0, 0));
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(look.wrap);
    document->setDefaultTextOption(option);
    document->setDefaultFont(look.font);
    document->setDocumentMargin(look.margin);
    // Control characters are shown as pictures, one for one, so the matches keep their places.
    ocr_display::highlighted(*document, plain_text::visible(ocr, true), found, look.mark);
    document->moveToThread(QCoreApplication::instance()->thread());
    prepared.document.reset(document);
    return prepared;
}

void RecognizedTextView::setPending()
{
    m_box->setPending(true);
}

void RecognizedTextView::setPrepared(PreparedText prepared)
{
    m_ocrDone = true;
    m_ocr = prepared.ocr;
    m_box->setPending(false);
    if (m_ocr.isEmpty() || !prepared.document || prepared.query != m_find->text()) {
        remark();
        return;
    }
    m_pages->setCurrentIndex(int(State::text));
    m_clear->setVisible(!prepared.query.isEmpty());
    m_count->setVisible(!prepared.query.isEmpty());
    m_count->setText(QStringLiteral("%1 matches").arg(prepared.matchCount));
    QTextDocument *document = prepared.document.release();
    document->setParent(m_box);
    document->documentLayout()->setPaintDevice(m_box->viewport());
    QTextDocument *previous = m_box->document();
    // The box deletes only the document it made itself.
    const bool ours = previous->parent() == m_box;
    m_box->setDocument(document);
    if (ours)
        delete previous;
    m_markedText = m_ocr;
    m_markedQuery = prepared.query;
    m_marked = true;
    m_box->updateGeometry();
}

RecognizedTextView::State RecognizedTextView::state() const
{
    return State(m_pages->currentIndex());
}

void RecognizedTextView::remark()
{
    const State state = !m_ocrDone ? State::reading : m_ocr.isEmpty() ? State::noText : State::text;
    m_pages->setCurrentIndex(int(state));
    const QString query = m_find->text();
    // The count line and the clear button follow the text as typed.
    m_clear->setVisible(!query.isEmpty());
    m_count->setVisible(!query.isEmpty());
    // The text being prepared elsewhere is marked when it comes.
    if (m_box->isPending())
        return;
    if (state != State::text) {
        if (m_marked) {
            m_box->clear();
            m_marked = false;
        }
        return;
    }
    if (m_marked && m_markedText == m_ocr && m_markedQuery == query)
        return;
    const QList<ocr_display::Match> found = ocr_display::matches(m_ocr, query);
    m_count->setText(QStringLiteral("%1 matches").arg(found.size()));
    // Control characters are shown as pictures, one for one, so the matches keep their places.
    ocr_display::highlighted(*m_box->document(), plain_text::visible(m_ocr, true), found, markColour(palette()));
    m_markedText = m_ocr;
    m_markedQuery = query;
    m_marked = true;
    m_box->updateGeometry();
}
