#include "window/header_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "core/byte_count.h"
#include "store/store.h"
#include "store/coalesced_refresh.h"
#include "window/window_style.h"

namespace header {

QString subtitle(qsizetype visibleCount, qint64 visibleBytes, int ocrRemaining, const QString &status)
{
    QStringList parts;
    // No singular form: one shot reads "1 shots".
    parts << QString::number(visibleCount) + QStringLiteral(" shots");
    if (visibleBytes > 0)
        parts << byte_count::fileStyle(visibleBytes);
    if (ocrRemaining > 0)
        parts << QStringLiteral("reading text\u2026 ") + QString::number(ocrRemaining) + QStringLiteral(" left");
    if (!status.isEmpty())
        parts << status;
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace header

namespace {

constexpr int sidePadding = 16;
constexpr int spacing = 12;
constexpr int minimumGap = 8;

} // namespace

HeaderView::HeaderView(Store &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_refresh(new CoalescedRefresh([this] { refresh(); }, this))
{
    setFixedHeight(fixedHeight);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    for (auto changed : {&Store::filterChanged, &Store::shotsChanged, &Store::queryChanged, &Store::snippetsChanged})
        m_refresh->watch(&store, changed);
    m_refresh->watch(&store, &Store::ocrRemainingChanged);
    m_refresh->watch(&store, &Store::statusChanged);
    refresh();
}

void HeaderView::flush()
{
    m_refresh->flush();
}

void HeaderView::refresh()
{
    // The visible shots' total comes with the visible list, worked out where
    // the library is built: a pass over every record here took milliseconds.
    const qsizetype visibleCount = m_store.visible().size();
    QString title = m_store.filter().title();
    // No count before the library is read: it would say the library is empty.
    QString subtitle = m_store.libraryLoaded()
        ? header::subtitle(visibleCount, m_store.visibleBytes(), m_store.ocrRemaining(), m_store.status())
        : QString();
    // The line may be elided; a failure told in the status is read whole on hover.
    setToolTip(m_store.libraryLoaded() ? m_store.status() : QString());
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = std::move(title);
    m_subtitle = std::move(subtitle);
    update();
}

void HeaderView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void HeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont titleFont = window_style::titleFont(font());
    const QFont captionFont = window_style::captionFont(font());
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics captionMetrics(captionFont);

    // The title keeps its width while the subtitle fits in the rest; when
    // both are too long each gets half.
    const int available = width() - 2 * sidePadding - 2 * spacing - minimumGap;
    int titleWidth = titleMetrics.horizontalAdvance(m_title);
    int subtitleWidth = captionMetrics.horizontalAdvance(m_subtitle);
    if (titleWidth + subtitleWidth > available) {
        if (titleWidth <= available / 2)
            subtitleWidth = available - titleWidth;
        else if (subtitleWidth <= available / 2)
            titleWidth = available - subtitleWidth;
        else
            titleWidth = subtitleWidth = available / 2;
    }

    // Both texts sit on one baseline, the line centred on the title.
    const int baseline = (height() - titleMetrics.height()) / 2 + titleMetrics.ascent();
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const auto fitted = [](const QFontMetrics &metrics, const QString &text, int width) {
        return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
    };
    painter.drawText(sidePadding, baseline, fitted(titleMetrics, m_title, titleWidth));

    painter.setFont(captionFont);
    painter.setPen(window_style::secondaryText(palette()));
    const QString subtitle = fitted(captionMetrics, m_subtitle, subtitleWidth);
    const int subtitleX = width() - sidePadding - captionMetrics.horizontalAdvance(subtitle);
    painter.drawText(subtitleX, baseline, subtitle);
}
