/*
 * Picks what the gallery's centre shows and builds the empty-state pane. GalleryView stacks three
 * pages: the placeholder, the grid and the paged layout. Store and settings signals only schedule
 * choose(), so several signals in one event-loop turn lead to one choice. EmptyStateView looks its
 * symbol up only when first shown, and again after a palette change. The placeholder's texts
 * depend only on whether the store has a query.
 */
#include "gallery/gallery_view.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/settings.h"
#include "gallery/gallery_colors.h"
#include "gallery/gallery_grid.h"
#include "gallery/gallery_model.h"
#include "gallery/paged_view.h"
#include "gallery/shot_cell.h"
#include "gallery/thumb_loader.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace gallery_view {

QString placeholderTitle(const QString &query)
{
    return query.isEmpty() ? QStringLiteral("No Shots") : QStringLiteral("No Matches");
}

QString placeholderDescription(const QString &query)
{
    // With the query cat, the line reads: Nothing matches “cat”.
    return query.isEmpty() ? QStringLiteral("Screenshots you take will show up here.")
                           : QStringLiteral("Nothing matches \u201C") + query + QStringLiteral("\u201D.");
}

} // namespace gallery_view

namespace {

constexpr int emptySymbolSize = 40;

} // namespace

EmptyStateView::EmptyStateView(const QString &symbol, QWidget *parent)
    : QWidget(parent)
    , m_symbolName(symbol)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    // Equal stretches above and below share the spare height, so the three labels sit centred
    // vertically.
    layout->addStretch(1);
    // Drawn when first shown: looking a symbol up in the icon theme takes
    // longer than a frame, and most views made never show their empty state.
    // The room is kept from the start, so the layout does not move then.
    m_symbol->setMinimumSize(emptySymbolSize, emptySymbolSize);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    m_title->setFont(shot_cell::headlineFont(font()));
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_title->setFont(big);
    m_description->setWordWrap(true);
    QPalette secondary = m_description->palette();
    secondary.setColor(QPalette::WindowText, gallery_colors::secondary(palette()));
    m_description->setPalette(secondary);
    for (QLabel *label : {m_symbol, m_title, m_description}) {
        // The description can quote what the user typed.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch(1);
}

void EmptyStateView::prepareSymbol()
{
    // The flag makes repeated shows cost nothing; only a palette change clears it.
    if (m_symbolDrawn)
        return;
    m_symbolDrawn = true;
    m_symbol->setPixmap(
        symbols::pixmap(m_symbolName, emptySymbolSize, gallery_colors::tertiary(palette()), devicePixelRatioF()));
}

void EmptyStateView::showEvent(QShowEvent *event)
{
    prepareSymbol();
    QWidget::showEvent(event);
}

void EmptyStateView::changeEvent(QEvent *event)
{
    // Drawn in the palette's tertiary shade: a new palette draws it again.
    if (event->type() == QEvent::PaletteChange && m_symbolDrawn) {
        m_symbolDrawn = false;
        // When hidden, the cleared flag leaves the redraw to the next showEvent, which draws with
        // the new palette.
        if (isVisible())
            prepareSymbol();
    }
    QWidget::changeEvent(event);
}

void EmptyStateView::setTexts(const QString &title, const QString &description)
{
    m_title->setText(title);
    m_description->setText(description);
    // An empty description hides its label, so no blank line and spacing sit under the title.
    m_description->setVisible(!description.isEmpty());
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::description() const
{
    return m_description->text();
}

// The members are declared in this order, so the model exists before the grid takes a reference to
// it; without a loader, both the grid and the paged view use the shared one.
GalleryView::GalleryView(Store &store, QWidget *parent, ThumbLoader *loader)
    : QStackedWidget(parent)
    , m_store(store)
    , m_model(new GalleryModel(store, this))
    , m_placeholder(new EmptyStateView(QStringLiteral("photo.on.rectangle"), this))
    , m_grid(new GalleryGrid(store, *m_model, loader ? *loader : ThumbLoader::shared(), this))
    , m_paged(new PagedView(store, loader ? *loader : ThumbLoader::shared(), this))
{
    setMinimumWidth(280);
    setAutoFillBackground(true);
    QPalette base = palette();
    // The Window role takes the Base colour so the filled background matches the grid's.
    base.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(base);
    addWidget(m_placeholder);
    addWidget(m_grid);
    addWidget(m_paged);
    for (auto signal : {&Store::shotsChanged, &Store::filterChanged, &Store::queryChanged, &Store::snippetsChanged})
        connect(&store, signal, this, &GalleryView::scheduleChoose);
    connect(&store.settings(), &Settings::galleryLayoutChanged, this, &GalleryView::scheduleChoose);
    choose();
}

GalleryView::~GalleryView() = default;

void GalleryView::setActions(const ShotActions &actions)
{
    m_grid->actions = actions;
    m_paged->actions = actions;
}

void GalleryView::scheduleChoose()
{
    m_choose->schedule();
}

void GalleryView::choose()
{
    QWidget *next = nullptr;
    // An empty visible list always wins, whatever layout the settings ask for.
    if (m_store.visible().isEmpty()) {
        m_placeholder->setTexts(gallery_view::placeholderTitle(m_store.query()),
                                gallery_view::placeholderDescription(m_store.query()));
        next = m_placeholder;
    } else if (m_store.settings().galleryLayout() == GalleryLayout::gallery) {
        next = m_paged;
    } else {
        next = m_grid;
    }
    // When the page is unchanged, focus is left alone and the grid's columns are not measured
    // again.
    if (currentWidget() == next)
        return;
    // Only focus on the page widget itself counts; focus on a child of the old page is not carried
    // over.
    const bool focused = currentWidget() && currentWidget()->hasFocus();
    setCurrentWidget(next);
    // The grid measures its columns as it becomes current and tells the store.
    if (next == m_grid)
        m_grid->updateColumns();
    if (focused)
        next->setFocus();
}
