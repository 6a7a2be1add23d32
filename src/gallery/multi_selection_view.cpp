#include "gallery/multi_selection_view.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/byte_count.h"
#include "store/store.h"

MultiSelectionView::MultiSelectionView(Store &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_selected(new QLabel(this))
    , m_size(new QLabel(this))
    , m_file(new QPushButton(QStringLiteral("File to Library"), this))
    , m_tag(new QLineEdit(this))
    , m_forget(new QPushButton(QStringLiteral("Remove from Catalogue"), this))
    , m_trash(new QPushButton(QStringLiteral("Move to Trash"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto *summary = new QGroupBox(this);
    auto *summaryForm = new QFormLayout(summary);
    summaryForm->addRow(QStringLiteral("Selected"), m_selected);
    summaryForm->addRow(QStringLiteral("Size"), m_size);
    summaryForm->addRow(m_file);
    layout->addWidget(summary);

    auto *tagging = new QGroupBox(QStringLiteral("Tag All"), this);
    auto *tagForm = new QFormLayout(tagging);
    m_tag->setPlaceholderText(QStringLiteral("New tag"));
    tagForm->addRow(m_tag);
    layout->addWidget(tagging);

    auto *removal = new QGroupBox(this);
    auto *removalForm = new QFormLayout(removal);
    removalForm->addRow(m_forget);
    removalForm->addRow(m_trash);
    // The destructive one reads as such, in a red that stays legible on a
    // dark button too.
    QPalette warning = m_trash->palette();
    const bool darkButton = warning.color(QPalette::Button).lightness() < 128;
    warning.setColor(QPalette::ButtonText, darkButton ? QColor(0xff, 0x7b, 0x72) : QColor(0xc0, 0x1c, 0x28));
    m_trash->setPalette(warning);
    layout->addWidget(removal);
    layout->addStretch(1);

    // Every action takes the selection as it is when it runs.
    connect(m_file, &QPushButton::clicked, this, [this] { m_store.file(m_store.selectedShots()); });
    connect(m_forget, &QPushButton::clicked, this, [this] { m_store.forget(m_store.selectedShots()); });
    connect(m_trash, &QPushButton::clicked, this, [this] { m_store.trashSelection(); });
    connect(m_tag, &QLineEdit::returnPressed, this, &MultiSelectionView::submitTag);

    for (auto signal : {&Store::shotsChanged, &Store::selectionChanged, &Store::filterChanged, &Store::queryChanged})
        m_refresh->watch(&store, signal);
    refresh();
}

void MultiSelectionView::refresh()
{
    // A hidden pane does no work: every selection change would otherwise
    // walk the library while the single-shot pane shows.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Counted by the store once per change, shared with the menus.
    const Store::SelectionSummary &summary = m_store.selectionSummary();
    m_selected->setText(QString::number(summary.shown) + QStringLiteral(" shots"));
    m_size->setText(byte_count::fileStyle(summary.bytes));
    m_file->setVisible(summary.someUnfiled);
}

void MultiSelectionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

QString MultiSelectionView::selectedText() const
{
    return m_selected->text();
}

QString MultiSelectionView::sizeText() const
{
    return m_size->text();
}

void MultiSelectionView::submitTag()
{
    // The store trims the tag, ignores an empty one and skips shots that have it.
    m_store.addTag(m_tag->text(), m_store.selectedShots());
    m_tag->clear();
}
