#include "maintenance/maintenance_sheet.h"

#include <QBackingStore>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/byte_count.h"
#include "core/settings.h"
#include "core/shown_text.h"
#include "gallery/gallery_colors.h"
#include "gallery/gallery_view.h"
#include "gallery/shot_cell.h"
#include "maintenance/maintenance_lists.h"
#include "store/coalesced_refresh.h"
#include "store/store.h"

namespace {

constexpr int padding = 14;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A thin line in the palette's own shade, in light and dark themes alike.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

namespace maintenance_texts {

void makeSecondary(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, gallery_colors::secondary(palette));
    widget->setPalette(palette);
}

void tellTrashFailure(QWidget *window, qsizetype asked, const desktop::TrashOutcome &outcome)
{
    // The reasons hold file names: shown as plain text, control characters visible.
    QStringList failures = outcome.failures.isEmpty() ? QStringList{outcome.error} : outcome.failures;
    for (QString &failure : failures)
        failure = shown_text::visible(failure);
    const QString text = asked <= 1
        ? QStringLiteral("The file could not be moved to the Trash.")
        : QStringLiteral("%1 of %2 files could not be moved to the Trash.").arg(failures.size()).arg(asked);
    // A long list would make a box taller than the screen: the first reasons
    // in the box, every one of them in its details.
    constexpr qsizetype shown = 8;
    QString reasons = QStringList(failures.mid(0, shown)).join(QLatin1Char('\n'));
    if (failures.size() > shown)
        reasons += QStringLiteral("\n…and %1 more.").arg(failures.size() - shown);
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Move to Trash"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("trashFailure"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reasons);
    // The box's text format reaches its informative label only in some Qt versions.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Laying out a whole library of lines would stall the window: the details
    // stop at a length one still reads.
    constexpr qsizetype detailed = 1000;
    if (failures.size() > shown) {
        QString details = QStringList(failures.mid(0, detailed)).join(QLatin1Char('\n'));
        if (failures.size() > detailed)
            details += QStringLiteral("\n…and %1 more.").arg(failures.size() - detailed);
        box->setDetailedText(details);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

QString shotsAndSize(qsizetype count, qint64 bytes)
{
    if (count == 0)
        return QStringLiteral("No shots");
    const QString shots = count == 1 ? QStringLiteral("1 shot") : QStringLiteral("%1 shots").arg(count);
    return shots + QStringLiteral(" · ") + byte_count::fileStyle(bytes);
}

} // namespace maintenance_texts

MaintenanceSheet::MaintenanceSheet(Store &store, const Frame &frame, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_clock([s = &store] { return s->now(); })
    , m_header(new QVBoxLayout)
    , m_body(new QStackedWidget(this))
    , m_busy(new QWidget(this))
    , m_empty(new EmptyStateView(frame.emptySymbol, this))
    , m_summary(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_action(new QPushButton(frame.action, this))
    , m_refresh(new CoalescedRefresh(
          [this] {
              if (m_active)
                  workOutList();
          },
          this))
    , m_listHeight(frame.listHeight)
    , m_emptyHeight(frame.emptyHeight)
{
    setWindowTitle(frame.title);
    setFixedWidth(frame.width);
    // One worker is enough: only the newest list is shown.
    m_pool.setMaxThreadCount(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_header->setContentsMargins(padding, padding, padding, padding);
    m_header->setSpacing(frame.headerSpacing);
    auto *title = new QLabel(frame.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(shot_cell::headlineFont(font()));
    m_header->addWidget(title);
    if (!frame.caption.isEmpty())
        addCaption(frame.caption);
    layout->addLayout(m_header);
    layout->addWidget(divider(this));

    auto *busyLayout = new QVBoxLayout(m_busy);
    auto *progress = new QProgressBar(m_busy);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(frame.width / 3);
    busyLayout->addStretch(1);
    busyLayout->addWidget(progress, 0, Qt::AlignCenter);
    busyLayout->addStretch(1);
    m_body->addWidget(m_busy);
    m_body->addWidget(m_empty);
    m_body->setCurrentWidget(m_busy);
    m_body->setFixedSize(frame.width, m_listHeight);
    layout->addWidget(m_body);
    layout->addWidget(divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(padding, padding, padding, padding);
    // Its own spacing: a nested layout takes its parent's, none here, and
    // the two buttons would touch.
    footer->setSpacing(8);
    m_summary->setTextFormat(Qt::PlainText);
    maintenance_texts::makeSecondary(m_summary);
    footer->addWidget(m_summary);
    footer->addStretch(1);
    // Return belongs to the action alone: with the action disabled it does nothing.
    m_cancel->setAutoDefault(false);
    footer->addWidget(m_cancel);
    m_action->setDefault(true);
    m_action->setAutoDefault(true);
    m_action->setEnabled(false);
    m_cancel->setEnabled(false);
    footer->addWidget(m_action);
    layout->addLayout(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_hasList && m_action->isEnabled())
            act();
    });
    m_refresh->watch(&store, &Store::shotsChanged);
    m_refresh->watch(&store, &Store::unlockedSensitiveIDsChanged);
    m_refresh->schedule();
}

MaintenanceSheet::~MaintenanceSheet()
{
    // A list still being worked out reads only its own copy of the shots;
    // its result is dropped with this sheet.
    m_asked = 0;
    m_stop->store(true);
    m_pool.waitForDone();
}

void MaintenanceSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The sheet was centred over its window in its busy state: a list or a
    // summary of another size grows or shrinks it about its centre, not its
    // corner.
    if (isVisible() && event->oldSize().isValid()) {
        const QSize change = event->size() - event->oldSize();
        move(x() - change.width() / 2, y() - change.height() / 2);
    }
}

void MaintenanceSheet::done(int result)
{
    m_active = false;
    ++m_asked;
    m_stop->store(true);
    QDialog::done(result);
}

void MaintenanceSheet::startAfresh()
{
    m_active = true;
    ++m_asked;
    m_hasList = false;
    m_cancel->setEnabled(m_cancelWhileBusy);
    m_action->setEnabled(false);
    m_summary->clear();
    m_body->setCurrentWidget(m_busy);
    m_body->setFixedHeight(m_listHeight);
    // Placed by the dialog over its window when it shows, as a new one is.
    setAttribute(Qt::WA_Moved, false);
    resetChoices();
    m_refresh->schedule();
}

void MaintenanceSheet::cancelWhileBusy()
{
    m_cancelWhileBusy = true;
    m_cancel->setEnabled(true);
}

std::function<bool()> MaintenanceSheet::freshStop()
{
    m_stop->store(true);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    return [stop = m_stop] { return stop->load(std::memory_order_relaxed); };
}

void MaintenanceSheet::holdLists()
{
    m_active = false;
    ++m_asked;
}

bool MaintenanceSheet::prepareStep()
{
    switch (m_preparedSteps) {
    case 0:
        ensurePolished();
        if (QLayout *frame = layout())
            frame->activate();
        break;
    case 1:
        // The native window is made now, hidden.
        winId();
        break;
    case 2:
        m_empty->prepareSymbol();
        break;
    case 3:
        prepareList();
        break;
    default:
        if (m_preparedSteps >= preparationSteps)
            return true;
        paintAhead(m_preparedSteps - 4);
        break;
    }
    ++m_preparedSteps;
    return false;
}

void MaintenanceSheet::paintAhead(int band)
{
    // The first paint into a window's fresh buffer is several times slower
    // than later ones (its memory is touched for the first time, glyphs and
    // style shapes are made): paid here, hidden, a band a step, the sheet's
    // first showing costs what its later ones do.
    QBackingStore *store = backingStore();
    if (!store)
        return;
    if (store->size() != size())
        store->resize(size());
    const int bandHeight = (height() + paintedBands - 1) / paintedBands;
    const QRect area = QRect(0, band * bandHeight, width(), bandHeight) & rect();
    if (area.isEmpty())
        return;
    store->beginPaint(area);
    if (QPaintDevice *device = store->paintDevice()) {
        QPainter painter(device);
        render(&painter, area.topLeft(), QRegion(area));
    }
    store->endPaint();
}

void MaintenanceSheet::tellWaitingForText(qsizetype count)
{
    const QString text = maintenance_lists::waitingForText(count, m_store.settings().runOCR());
    if (!m_waiting) {
        if (text.isEmpty())
            return;
        m_waiting = addCaption(text);
        m_waiting->setObjectName(QStringLiteral("waitingForText"));
    }
    m_waiting->setText(text);
    m_waiting->setVisible(!text.isEmpty());
}

QLabel *MaintenanceSheet::addCaption(const QString &text)
{
    // Shown as it stands: never a format, markup or a translation key.
    auto *caption = new QLabel(this);
    caption->setTextFormat(Qt::PlainText);
    caption->setText(text);
    caption->setWordWrap(true);
    caption->setFont(shot_cell::captionFont(font()));
    caption->setObjectName(QStringLiteral("caption"));
    maintenance_texts::makeSecondary(caption);
    m_header->addWidget(caption);
    return caption;
}

void MaintenanceSheet::setClock(Clock clock)
{
    m_clock = std::move(clock);
    scheduleList();
}

void MaintenanceSheet::setListWidget(QWidget *list)
{
    m_body->insertWidget(1, list);
}

void MaintenanceSheet::scheduleList()
{
    m_refresh->schedule();
}

void MaintenanceSheet::trash(const QList<Shot> &shots)
{
    const qsizetype asked = shots.size();
    store().trash(shots, [window = QPointer<QWidget>(parentWidget()), asked](const desktop::TrashOutcome &outcome) {
        if (!outcome.ok())
            maintenance_texts::tellTrashFailure(window, asked, outcome);
    });
}

void MaintenanceSheet::trashAndLetGo(QList<Shot> shots)
{
    if (!shots.isEmpty())
        trash(shots);
    // The records of a whole library take longer than a frame to free.
    if (shots.size() > 1000)
        QThreadPool::globalInstance()->start([shots = std::move(shots)] {});
}

void MaintenanceSheet::present(bool empty, const QString &summary, bool actionable)
{
    const bool first = !m_hasList;
    m_hasList = true;
    m_cancel->setEnabled(true);
    m_body->setCurrentIndex(empty ? m_body->indexOf(m_empty) : 1);
    m_body->setFixedHeight(empty ? m_emptyHeight : m_listHeight);
    setFooter(summary, actionable);
    if (first)
        m_action->setFocus();
    emit listShown();
}

void MaintenanceSheet::setFooter(const QString &summary, bool actionable)
{
    m_summary->setText(summary);
    m_action->setEnabled(m_hasList && actionable);
}
