/*
 * Builds the sheet that lists shots older than a chosen age and moves them to the Trash. The
 * constructor adds a segmented age picker and an Inbox-only check box to the base sheet's header.
 * Changing either choice stores it and calls scheduleList. workOutList filters a by-value snapshot
 * of the store's shots on a worker and hands the rows and a summary back to the model and to
 * present. act checks the shown rows again against a fresh snapshot before passing them to
 * trashInBackground and closing the sheet; resetChoices returns both choices to their starting
 * values.
 */
#include "maintenance/purge_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "gallery/gallery_view.h"
#include "maintenance/maintenance_lists.h"
#include "maintenance/shot_table.h"
#include "maintenance/shot_table_model.h"
#include "store/store.h"

namespace {

// Layout and texts handed to the MaintenanceSheet constructor: a 620-wide sheet whose action reads
// "Move to Trash", with list and empty state both 260 high.
MaintenanceSheet::Frame frame()
{
    MaintenanceSheet::Frame frame;
    frame.width = 620;
    frame.title = QStringLiteral("Purge Old Shots");
    frame.action = QStringLiteral("Move to Trash");
    frame.listHeight = 260;
    frame.emptySymbol = QStringLiteral("checkmark.circle");
    frame.emptyHeight = 260;
    frame.headerSpacing = 10;
    return frame;
}

// One segment of the age picker: its label and its age in days; the days value also serves as the
// segment's button id in the group.
struct Age {
    const char *title;
    int days;
};
// The segments in display order. startingDays (90) has to equal one of these days values for any
// segment to start checked.
constexpr Age ageSegments[] = {{"30 days", 30}, {"90 days", 90}, {"6 months", 180}, {"1 year", 365}};

} // namespace

// The table uses NoSelection, so rows are shown rather than picked: act trashes every row the
// model holds.
PurgeSheet::PurgeSheet(Store &store, QWidget *parent)
    : MaintenanceSheet(store, frame(), parent)
    , m_ages(new QButtonGroup(this))
    , m_inboxToggle(new QCheckBox(QStringLiteral("Only unfiled shots in the Inbox"), this))
    , m_model(new ShotTableModel({ShotTableModel::Column::name, ShotTableModel::Column::taken,
                                  ShotTableModel::Column::size},
                                 shot_table::isProtectedIn(store), this))
    , m_table(shot_table::make(m_model, QAbstractItemView::NoSelection, this))
{
    // A segmented picker: buttons side by side, one of them down.
    auto *picker = new QHBoxLayout;
    // Zero spacing puts the buttons flush against each other, so they read as one control.
    picker->setSpacing(0);
    auto *label = new QLabel(QStringLiteral("Older than"), this);
    picker->addWidget(label);
    picker->addSpacing(8);
    // Exclusive, so checking one segment unchecks the one that was down before.
    m_ages->setExclusive(true);
    for (const Age &age : ageSegments) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(age.title));
        button->setCheckable(true);
        // Only the segment whose days equal m_days starts down; at construction m_days is 90, so
        // "90 days" is checked.
        button->setChecked(age.days == m_days);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the day count, so idClicked hands setDays the days directly and
        // m_ages->button(days) finds the segment again.
        m_ages->addButton(button, age.days);
        picker->addWidget(button);
    }
    headerLayout()->addLayout(picker);
    headerLayout()->addWidget(m_inboxToggle);
    addCaption(QStringLiteral("Favorites are always kept. Files go to the Trash, so you can put them back."));

    connect(m_ages, &QButtonGroup::idClicked, this, &PurgeSheet::setDays);
    // The chosen segment in the palette's selection colours: a style's pressed
    // shade alone is all but invisible in a dark theme.
    connect(m_ages, &QButtonGroup::buttonToggled, this, &PurgeSheet::showSegment);
    // buttonToggled reports only later changes, so the segment already checked at construction is
    // painted here.
    for (QAbstractButton *button : m_ages->buttons())
        showSegment(button, button->isChecked());
    // Connected to toggled: when setInboxOnly changes the check box itself, the toggled signal
    // calls it again, and the equality check in that inner call ends the loop with a single
    // scheduleList.
    connect(m_inboxToggle, &QCheckBox::toggled, this, &PurgeSheet::setInboxOnly);
    setListWidget(m_table);
}

// Starts from the sheet's own palette each time, so an unchosen segment returns to the plain
// button colours and a chosen one takes Highlight and HighlightedText.
void PurgeSheet::showSegment(QAbstractButton *button, bool chosen)
{
    QPalette palette = this->palette();
    if (chosen) {
        palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    }
    button->setPalette(palette);
}

void PurgeSheet::setDays(int days)
{
    // The matching segment is checked first, so calls from code such as resetChoices move the
    // picker too. A days value with no segment leaves the buttons as they are but still changes
    // the age.
    if (QAbstractButton *button = m_ages->button(days))
        button->setChecked(true);
    // An unchanged age schedules no new list.
    if (days == m_days)
        return;
    m_days = days;
    scheduleList();
}

void PurgeSheet::setInboxOnly(bool inboxOnly)
{
    m_inboxToggle->setChecked(inboxOnly);
    if (inboxOnly == m_inboxOnly)
        return;
    m_inboxOnly = inboxOnly;
    scheduleList();
}

void PurgeSheet::prepareList()
{
    m_model->prepare();
}

// Back to 90 days and all shots. Each setter schedules a list only when its value changes, so
// resetting choices that are already at their defaults schedules nothing.
void PurgeSheet::resetChoices()
{
    setDays(startingDays);
    setInboxOnly(false);
    m_table->scrollToTop();
}

void PurgeSheet::workOutList()
{
    // The shots, the time and both choices are captured by value, so the worker reads none of the
    // sheet's members. The result lambda also captures days, so the empty text names the age this
    // list was built for even if another segment has been picked meanwhile.
    const int days = m_days;
    inBackground(
        [shots = store().shots(), now = now(), days, inboxOnly = m_inboxOnly] {
            QList<ShotTableModel::Row> rows;
            qint64 bytes = 0;
            // purgePositions gives indices into shots. bytes sums the sizes of the matching shots
            // for the summary; for example, three shots of 1, 2 and 3 MB give 6 MB.
            const QList<qsizetype> matches = maintenance_lists::purgePositions(shots, now, days, inboxOnly);
            rows.reserve(matches.size());
            for (const qsizetype p : matches) {
                bytes += shots[p].bytes;
                rows.append(ShotTableModel::Row::of(shots[p]));
            }
            const QString summary =
                maintenance_texts::shotsAndSize(rows.size(), bytes);
            return std::make_pair(std::move(rows), summary);
        },
        [this, days](std::pair<QList<ShotTableModel::Row>, QString> list) {
            // Set before present, so an empty state shown by this run carries its own day count.
            emptyState()->setTexts(QStringLiteral("Nothing to Purge"),
                                   QStringLiteral("No shots older than %1 days.").arg(days));
            m_model->setRows(std::move(list.first));
            // The action is enabled only when at least one row came back.
            present(m_model->rows().isEmpty(), list.second, !m_model->rows().isEmpty());
        });
}

void PurgeSheet::act()
{
    // The rows shown, each still catalogued and still old enough now.
    trashInBackground(
        [rows = m_model->rows(), shots = store().shots(), at = now(), days = m_days, inboxOnly = m_inboxOnly] {
            // CurrentShots looks each shown row up by id and path in the snapshot taken now. A row
            // whose shot is no longer there gives null and is skipped.
            const maintenance_lists::CurrentShots current(shots);
            QList<Shot> chosen;
            for (const ShotTableModel::Row &row : rows) {
                const Shot *shot = current.find(row.id, row.path);
                // Checked against `at`, the time of the click, with the same age and Inbox choice,
                // so a shot that no longer qualifies is left out.
                if (shot && maintenance_lists::isPurged(*shot, at, days, inboxOnly))
                    chosen.append(*shot);
            }
            return chosen;
        });
    // Closes the sheet right after the trash work has been handed on.
    accept();
}
