#include "maintenance/shrink_sheet.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/byte_count.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "gallery/gallery_view.h"
#include "maintenance/maintenance_lists.h"
#include "maintenance/shot_table.h"
#include "maintenance/shot_table_model.h"
#include "store/store.h"

namespace {

// The slider runs over 0.60 to 1.00 in steps of 0.05: step k is k / 20.
constexpr int firstStep = 12;
constexpr int lastStep = 20;

MaintenanceSheet::Frame frame()
{
    MaintenanceSheet::Frame frame;
    frame.width = 620;
    frame.title = QStringLiteral("Shrink to HEIC");
    frame.caption = ShrinkSheet::headerText();
    frame.action = QStringLiteral("Shrink");
    frame.listHeight = 240;
    frame.emptySymbol = QStringLiteral("checkmark.circle");
    frame.emptyHeight = 240;
    frame.headerSpacing = 10;
    return frame;
}

// Files of several frames are left out: the copy would keep only the first.
// Only formats that can hold them are opened; an animated PNG is caught when
// the store shrinks it.
bool mayHoldSeveralFrames(const Shot &shot)
{
    const QStringView extension = maintenance_lists::extensionOf(shot.path);
    for (const char *several : {"gif", "webp", "tif", "tiff"}) {
        if (extension.compare(QLatin1String(several), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool leftAlone(const Shot &shot)
{
    return mayHoldSeveralFrames(shot) && shot_file::hasSeveralFrames(shot.path);
}

// What the list shows, and what an empty one tells.
struct Listed {
    QList<ShotTableModel::Row> rows;
    QString summary;
    QString emptyDescription;
};

} // namespace

QString ShrinkSheet::headerText()
{
    return QStringLiteral("Screenshots are stored as PNG, which is generous with space. HEIC typically reclaims "
                          "75\u201390% of it. Originals go to the Trash, so nothing is lost until you empty it.");
}

double ShrinkSheet::qualityOfStep(int step)
{
    return step / 20.0;
}

QString ShrinkSheet::qualityLabel(double quality)
{
    return QString::asprintf("%.2f", quality);
}

ShrinkSheet::ShrinkSheet(Store &store, QWidget *parent)
    : MaintenanceSheet(store, frame(), parent)
    , m_filedToggle(new QCheckBox(QStringLiteral("Only shots filed in the library"), this))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_value(new QLabel(this))
    , m_model(new ShotTableModel({ShotTableModel::Column::name, ShotTableModel::Column::size},
                                 shot_table::isProtectedIn(store), this))
    , m_table(shot_table::make(m_model, QAbstractItemView::NoSelection, this))
{
    m_filedToggle->setChecked(m_filedOnly);
    headerLayout()->addWidget(m_filedToggle);

    auto *quality = new QHBoxLayout;
    quality->addWidget(new QLabel(QStringLiteral("Quality"), this));
    m_slider->setRange(firstStep, lastStep);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    quality->addWidget(m_slider, 1);
    // Digits of one width, so that the label keeps still while the slider moves.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_value->font().pointSizeF());
    m_value->setFont(digits);
    maintenance_texts::makeSecondary(m_value);
    quality->addWidget(m_value);
    headerLayout()->addLayout(quality);
    showQuality();

    connect(m_filedToggle, &QCheckBox::toggled, this, &ShrinkSheet::setFiledOnly);
    // The user's moves write the setting; a change of the setting (also from
    // the other process) moves the slider without writing it back.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int step) { this->store().settings().setHeicQuality(qualityOfStep(step)); });
    connect(&store.settings(), &Settings::heicQualityChanged, this, &ShrinkSheet::showQuality);
    setListWidget(m_table);
}

void ShrinkSheet::showQuality()
{
    const double quality = store().settings().heicQuality();
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround(quality * 20)));
    m_value->setText(qualityLabel(quality));
}

void ShrinkSheet::setFiledOnly(bool filedOnly)
{
    m_filedToggle->setChecked(filedOnly);
    if (filedOnly == m_filedOnly)
        return;
    m_filedOnly = filedOnly;
    scheduleList();
}

void ShrinkSheet::prepareList()
{
    m_model->prepare();
}

void ShrinkSheet::resetChoices()
{
    setFiledOnly(true);
    m_table->scrollToTop();
}

void ShrinkSheet::workOutList()
{
    inBackground(
        [shots = store().shots(), filedOnly = m_filedOnly] {
            Listed listed;
            qint64 bytes = 0;
            const QList<qsizetype> candidates = maintenance_lists::shrinkPositions(shots, filedOnly);
            listed.rows.reserve(candidates.size());
            for (const qsizetype p : candidates) {
                const Shot &shot = shots[p];
                if (leftAlone(shot))
                    continue;
                bytes += shot.bytes;
                listed.rows.append(ShotTableModel::Row::of(shot));
            }
            listed.summary = maintenance_texts::shotsAndSize(listed.rows.size(), bytes);
            // Nothing filed to shrink is not everything being HEIC: unfiled
            // shots may still be waiting.
            const bool unfiledLeft = filedOnly && listed.rows.isEmpty()
                && std::any_of(shots.begin(), shots.end(), [](const Shot &shot) {
                       return maintenance_lists::isShrinkCandidate(shot, false) && !leftAlone(shot);
                   });
            listed.emptyDescription = unfiledLeft ? QStringLiteral("No filed screenshots to shrink.")
                                                  : QStringLiteral("Everything is already HEIC.");
            return listed;
        },
        [this](Listed listed) {
            emptyState()->setTexts(QStringLiteral("Nothing to Shrink"), listed.emptyDescription);
            m_model->setRows(std::move(listed.rows));
            present(m_model->rows().isEmpty(), listed.summary, !m_model->rows().isEmpty());
        });
}

void ShrinkSheet::act()
{
    // The rows shown, each still catalogued under the same file and still a
    // candidate now.
    QList<Shot> shots;
    for (const ShotTableModel::Row &row : m_model->rows()) {
        const std::optional<Shot> current = store().shotWithID(row.id);
        if (current && current->path == row.path && maintenance_lists::isShrinkCandidate(*current, m_filedOnly))
            shots.append(*current);
    }
    if (!shots.isEmpty())
        store().recompress(shots);
    accept();
}
