/*
 * Lays out the window's content as a fixed-width sidebar, a drag divider, a centre column of
 * header and gallery stack, a second divider and an inspector stack, and builds a toolbar that
 * sits outside that layout and starts hidden. Selection and shot changes from the store reach
 * refresh through m_refresh, which chooses the gallery page and the inspector page. The settings'
 * layout and inspector width signals adjust the toolbar and the pane. Both toolbar menus are
 * rebuilt from the current settings and selection each time they open. Placeholder pages are
 * swapped for real views through the set…View methods, which keep whichever page is showing.
 */
#include "window/content_view.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/settings.h"
#include "inspector/inspector_view.h"
#include "platform/symbols.h"
#include "store/coalesced_refresh.h"
#include "store/store.h"
#include "window/header_view.h"
#include "window/pane_divider.h"
#include "window/search_field.h"
#include "window/sidebar_view.h"
#include "window/thumbnail_size_control.h"
#include "window/window_chrome.h"
#include "window/window_style.h"

namespace {

// Stands where a view of a later part of the window will go.
QWidget *placeholder(const QString &what, QWidget *parent)
{
    // Text in the palette's secondary colour on the window background, marking a page until a real
    // view replaces it.
    auto *label = new QLabel(what, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setBackgroundRole(QPalette::Window);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, window_style::secondaryText(palette));
    label->setPalette(palette);
    return label;
}

// Where the gallery goes while the library is first read: the gallery's
// background and nothing on it, as the library's contents are not known yet.
QWidget *loadingPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setBackgroundRole(QPalette::Base);
    pane->setAutoFillBackground(true);
    return pane;
}

QWidget *noSelectionPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setBackgroundRole(QPalette::Window);
    pane->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(8);
    layout->addStretch(1);

    auto *symbol = new QLabel(pane);
    symbol->setAlignment(Qt::AlignCenter);
    // The size is 26 points scaled by the vertical logical DPI: at 96 DPI that is 26 × 96 / 72 ≈
    // 34.7, so 35 pixels. The symbol is drawn in the icon's Disabled mode.
    const int pixels = qRound(26 * pane->logicalDpiY() / 72.0);
    symbol->setPixmap(symbols::icon(QStringLiteral("square.dashed")).pixmap(QSize(pixels, pixels), QIcon::Disabled));
    layout->addWidget(symbol);

    auto *title = new QLabel(QStringLiteral("No Selection"), pane);
    title->setObjectName(QStringLiteral("noSelectionTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(window_style::headlineFont(pane->font()));
    layout->addWidget(title);

    auto *hint = new QLabel(QStringLiteral("Pick a shot to see its details."), pane);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(window_style::captionFont(pane->font()));
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, window_style::secondaryText(palette));
    hint->setPalette(palette);
    layout->addWidget(hint);
    layout->addStretch(1);
    return pane;
}

// Adds a checkable item to both the menu and the group. QActionGroup is exclusive by default, so
// checking one item unchecks the others. The menu is the connection's context, so the handler
// stops once the menu is destroyed.
QAction *choice(QMenu *menu, QActionGroup *group, const QString &title, bool checked, std::function<void()> choose)
{
    QAction *action = menu->addAction(title);
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, std::move(choose));
    return action;
}

} // namespace

// A focused shot shows the inspector whatever the selection. Without one, zero or one selected
// rows show the empty pane, and two or more show the multiple selection page.
ContentView::InspectorPage ContentView::inspectorPageFor(const Store &store)
{
    if (store.focused())
        return InspectorPage::inspector;
    if (store.selection().size() < 2)
        return InspectorPage::noSelection;
    return InspectorPage::multipleSelection;
}

ContentView::ContentView(Store &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_refresh(new CoalescedRefresh([this] { refresh(); }, this))
{
    // The panes come first: buildToolBar ends with setSidebarShown, which touches the sidebar and
    // its divider.
    buildPanes();
    buildToolBar();

    // Both store signals reach refresh through m_refresh rather than directly.
    m_refresh->watch(&store, &Store::selectionChanged);
    m_refresh->watch(&store, &Store::shotsChanged);
    Settings &settings = store.settings();
    connect(&settings, &Settings::galleryLayoutChanged, this, &ContentView::followLayout);
    connect(&settings, &Settings::inspectorWidthChanged, this,
            [this] { applyInspectorWidth(m_store.settings().inspectorWidth()); });
    // Run once now so the pages match the store before any signal arrives; followLayout does the
    // same for the layout setting.
    refresh();
    followLayout();
}

void ContentView::buildPanes()
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_sidebar = new SidebarMaterial(this);
    m_sidebar->setLayout(new QVBoxLayout);
    m_sidebar->layout()->setContentsMargins(0, 0, 0, 0);
    m_sidebarView = new SidebarView(m_store, m_sidebar);
    m_sidebar->layout()->addWidget(m_sidebarView);
    // The sidebar is fixed to the rounded value of m_sidebarWidth. The divider reads that field
    // and changes it through setSidebarWidth, which clamps it.
    m_sidebar->setFixedWidth(qRound(m_sidebarWidth));
    root->addWidget(m_sidebar);
    m_sidebarDivider = new PaneDivider(
        divider::Side::sidebar, [this] { return m_sidebarWidth; }, [this](double width) { setSidebarWidth(width); },
        this);
    root->addWidget(m_sidebarDivider);

    auto *inner = new QWidget(this);
    inner->setMinimumWidth(innerMinimumWidth);
    auto *innerLayout = new QHBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    // Stretch 1 gives all spare width to the inner area, while the sidebar and inspector keep
    // their fixed widths.
    root->addWidget(inner, 1);

    auto *centre = new QWidget(inner);
    centre->setMinimumWidth(centreMinimumWidth);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    m_header = new HeaderView(m_store, centre);
    centreLayout->addWidget(m_header);
    centreLayout->addWidget(new DividerLine(Qt::Horizontal, centre));
    m_gallery = new QStackedWidget(centre);
    // Page 0 is the gallery, a placeholder until setGalleryView replaces it, and page 1 is the
    // loading pane; refresh picks between them with libraryLoaded.
    m_gallery->addWidget(placeholder(QStringLiteral("Gallery"), m_gallery));
    m_gallery->addWidget(loadingPane(m_gallery));
    centreLayout->addWidget(m_gallery, 1);
    innerLayout->addWidget(centre, 1);

    // The inspector's width lives only in the pane itself, so the divider reads it from
    // m_inspector, which has been created by the time a drag asks.
    m_inspectorDivider = new PaneDivider(
        divider::Side::inspector, [this] { return double(m_inspector->width()); },
        [this](double width) { applyInspectorWidth(width); }, inner);
    // Each move only resizes the pane; the settings, and with them the file
    // shared with the other process, are written once the drag ends.
    connect(m_inspectorDivider, &PaneDivider::dragFinished, this,
            [this](double width) { m_store.settings().setInspectorWidth(width); });
    innerLayout->addWidget(m_inspectorDivider);
    // Pages go in at indices 0, 1 and 2 for the inspector, no selection and multiple selection.
    // refresh, inspectorPage and the set…View methods cast InspectorPage to and from these
    // indices, so the enum's values must match this order.
    m_inspector = new QStackedWidget(inner);
    // The inspector's "Edit…" actions open the editor sheet through the window's editing state.
    m_inspector->addWidget(new InspectorView(
        m_store, [this](const Shot &shot) { setEditing(shot); }, m_inspector));
    m_inspector->addWidget(noSelectionPane(m_inspector));
    m_inspector->addWidget(placeholder(QStringLiteral("Multiple Selection"), m_inspector));
    innerLayout->addWidget(m_inspector);
    // The stored width is applied once here; later changes arrive through inspectorWidthChanged.
    applyInspectorWidth(m_store.settings().inspectorWidth());
}

void ContentView::buildToolBar()
{
    m_toolBar = new ChromelessToolBar(this);
    // The toolbar is a child of this view but belongs to none of its layouts, and it starts
    // hidden.
    m_toolBar->hide();
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_sidebarToggle = m_toolBar->addAction(symbols::icon(QStringLiteral("sidebar.left")), QString());
    connect(m_sidebarToggle, &QAction::triggered, this, [this] { setSidebarShown(!m_showSidebar); });

    auto *spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);

    m_sizeControl = new ThumbnailSizeControl(m_store.settings(), m_toolBar);
    m_sizeControlAction = m_toolBar->addWidget(m_sizeControl);

    m_viewOptionsMenu = new QMenu(this);
    // Each menu is filled just before it shows, so its checks and titles follow the settings and
    // selection of that moment.
    connect(m_viewOptionsMenu, &QMenu::aboutToShow, this, &ContentView::rebuildViewOptionsMenu);
    m_viewOptions = new QToolButton(m_toolBar);
    m_viewOptions->setText(QStringLiteral("View Options"));
    m_viewOptions->setToolTip(QStringLiteral("Sort, group, and resize screenshots"));
    m_viewOptions->setPopupMode(QToolButton::InstantPopup);
    m_viewOptions->setMenu(m_viewOptionsMenu);
    m_toolBar->addWidget(m_viewOptions);

    m_moreOptionsMenu = new QMenu(this);
    connect(m_moreOptionsMenu, &QMenu::aboutToShow, this, &ContentView::rebuildMoreOptionsMenu);
    m_moreOptions = new QToolButton(m_toolBar);
    m_moreOptions->setText(QStringLiteral("More Options"));
    m_moreOptions->setIcon(symbols::icon(QStringLiteral("ellipsis.circle")));
    m_moreOptions->setToolTip(QStringLiteral("File or delete selected screenshots"));
    m_moreOptions->setPopupMode(QToolButton::InstantPopup);
    m_moreOptions->setMenu(m_moreOptionsMenu);
    QFont font = m_moreOptions->font();
    font.setWeight(QFont::DemiBold);
    m_moreOptions->setFont(font);
    m_toolBar->addWidget(m_moreOptions);

    m_searchField = new SearchField(m_store, m_toolBar);
    m_searchField->setFixedWidth(240);
    m_toolBar->addWidget(m_searchField);

    // Gives the sidebar toggle its first text and tooltip and applies the initial visibility.
    setSidebarShown(m_showSidebar);
}

bool ContentView::isSizeControlShown() const
{
    // True only in the grid layout, because followLayout sets the action's visibility.
    return m_sizeControlAction->isVisible();
}

QWidget *ContentView::sidebarPane() const
{
    return m_sidebar;
}

QWidget *ContentView::inspectorPane() const
{
    return m_inspector;
}

void ContentView::replacePage(QStackedWidget *stack, int index, QWidget *view)
{
    // insertWidget at the index moves the old page to index + 1 without changing the current
    // widget. Removing the old page then lets the stack show another one, so the index is made
    // current again when the old page was the one showing.
    QWidget *old = stack->widget(index);
    const bool current = stack->currentIndex() == index;
    stack->insertWidget(index, view);
    stack->removeWidget(old);
    old->deleteLater();
    if (current)
        stack->setCurrentIndex(index);
}

void ContentView::setGalleryView(QWidget *view)
{
    replacePage(m_gallery, 0, view);
}

void ContentView::setInspectorView(QWidget *view)
{
    // Replaces the InspectorView built in buildPanes; the no selection pane at index 1 stays.
    replacePage(m_inspector, static_cast<int>(InspectorPage::inspector), view);
}

void ContentView::setMultipleSelectionView(QWidget *view)
{
    replacePage(m_inspector, static_cast<int>(InspectorPage::multipleSelection), view);
}

void ContentView::setSidebarShown(bool shown)
{
    m_showSidebar = shown;
    m_sidebar->setVisible(shown);
    m_sidebarDivider->setVisible(shown);
    const QString label = shown ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
    m_sidebarToggle->setText(label);
    m_sidebarToggle->setToolTip(label);
}

void ContentView::setInspectorShown(bool shown)
{
    m_showInspector = shown;
    m_inspector->setVisible(shown);
    m_inspectorDivider->setVisible(shown);
}

void ContentView::setSidebarWidth(double width)
{
    // The clamped but unrounded value is kept so the divider's getter returns what a drag set;
    // only the fixed pixel width is rounded.
    m_sidebarWidth = std::clamp(width, divider::sidebarMin, divider::sidebarMax);
    m_sidebar->setFixedWidth(qRound(m_sidebarWidth));
}

void ContentView::applyInspectorWidth(double width)
{
    // Clamped and rounded but not stored: the pane's width is the only record, and the setting is
    // written on the divider's dragFinished.
    m_inspector->setFixedWidth(qRound(std::clamp(width, divider::inspectorMin, divider::inspectorMax)));
}

ContentView::InspectorPage ContentView::inspectorPage() const
{
    // The current page index is read back as InspectorPage, relying on the order in which the
    // pages were added.
    return static_cast<InspectorPage>(m_inspector->currentIndex());
}

void ContentView::setEditing(std::optional<Shot> shot)
{
    // Passing std::nullopt clears the shot being edited.
    m_editing = std::move(shot);
    emit editingChanged();
}

void ContentView::flush()
{
    m_refresh->flush();
    m_header->flush();
    m_sidebarView->flush();
}

void ContentView::refresh()
{
    // Until the library is loaded, the loading pane on page 1 shows instead of the gallery on page
    // 0.
    m_gallery->setCurrentIndex(m_store.libraryLoaded() ? 0 : 1);
    m_inspector->setCurrentIndex(static_cast<int>(inspectorPageFor(m_store)));
}

void ContentView::followLayout()
{
    // The size slider is shown only for the grid, and the View Options button takes the current
    // layout's symbol.
    const bool grid = m_store.settings().galleryLayout() == GalleryLayout::grid;
    m_sizeControlAction->setVisible(grid);
    m_viewOptions->setIcon(symbols::icon(grid ? QStringLiteral("square.grid.2x2") : QStringLiteral("rectangle.on.rectangle")));
}

void ContentView::rebuildViewOptionsMenu()
{
    QMenu *menu = m_viewOptionsMenu;
    // Actions made by addAction belong to the menu, and clearing them lets each opening start from
    // an empty menu.
    menu->clear();
    Settings &settings = m_store.settings();
    const bool grid = settings.galleryLayout() == GalleryLayout::grid;

    QMenu *viewAs = menu->addMenu(QStringLiteral("View As"));
    auto *layouts = new QActionGroup(viewAs);
    const std::pair<GalleryLayout, QString> layoutChoices[] = {
        {GalleryLayout::grid, QStringLiteral("Grid")}, {GalleryLayout::gallery, QStringLiteral("Gallery")}};
    for (const auto &[value, title] : layoutChoices) {
        QAction *entry = choice(viewAs, layouts, title, settings.galleryLayout() == value,
                                [&settings, value] { settings.setGalleryLayout(value); });
        entry->setIcon(symbols::icon(value == GalleryLayout::grid ? QStringLiteral("square.grid.2x2")
                                                                   : QStringLiteral("rectangle.on.rectangle")));
        // Styles such as Fusion draw a menu item's icon in place of its mark:
        // the mark tells which layout is current, the toolbar button shows its symbol.
        entry->setIconVisibleInMenu(false);
    }
    menu->addSeparator();

    QMenu *sort = menu->addMenu(QStringLiteral("Sort"));
    auto *sorts = new QActionGroup(sort);
    const GallerySort current = settings.gallerySort();
    const std::pair<GallerySort, QString> sortTitles[] = {{GallerySort::newest, QStringLiteral("Newest First")},
                                                           {GallerySort::oldest, QStringLiteral("Oldest First")},
                                                           {GallerySort::name, QStringLiteral("Name")}};
    // Example: with gallerySort() equal to GallerySort::oldest, only Oldest First is checked.
    for (const auto &[value, title] : sortTitles)
        choice(sort, sorts, title, current == value, [&settings, value] { settings.setGallerySort(value); });

    QAction *group = menu->addAction(QStringLiteral("Group by Day"));
    group->setCheckable(true);
    group->setChecked(settings.groupByDay());
    // Days are sections of the grid; the gallery pages through every shot
    // alike. The stored choice shows, and waits for the grid.
    group->setEnabled(grid);
    // toggled also fires on setChecked, but that call ran before this connection, so only the
    // user's toggle writes the setting.
    connect(group, &QAction::toggled, menu, [&settings](bool on) { settings.setGroupByDay(on); });
    menu->addSeparator();

    // Size presets appear only in the grid, where the slider applies.
    if (grid) {
        auto *sizes = new QActionGroup(menu);
        // Example: a thumbSize of 190 checks Medium Thumbnails, while 200 checks none.
        const std::pair<QString, double> presets[] = {{QStringLiteral("Small Thumbnails"), 140},
                                                      {QStringLiteral("Medium Thumbnails"), 190},
                                                      {QStringLiteral("Large Thumbnails"), 270}};
        // A size set with the slider between the presets marks none of them.
        for (const auto &[title, size] : presets)
            choice(menu, sizes, title, qFuzzyCompare(settings.thumbSize(), size),
                   [&settings, size] { settings.setThumbSize(size); });
    }
    menu->addSeparator();

    // The title follows m_showInspector at the moment the menu opens.
    QAction *details = menu->addAction(symbols::icon(QStringLiteral("sidebar.right")),
                                       m_showInspector ? QStringLiteral("Hide Details") : QStringLiteral("Show Details"));
    connect(details, &QAction::triggered, this, [this] { setInspectorShown(!m_showInspector); });
}

void ContentView::rebuildMoreOptionsMenu()
{
    QMenu *menu = m_moreOptionsMenu;
    menu->clear();
    // Filing is offered only while the inbox holds at least one shot. When no selected shot is
    // shown, the title offers the whole inbox instead.
    if (m_store.inboxCount() >= 1) {
        const QString title = m_store.selectionSummary().shown == 0 ? QStringLiteral("File All Inbox Screenshots")
                                                                : QStringLiteral("File Selection to Library");
        QAction *file = menu->addAction(symbols::icon(QStringLiteral("tray.and.arrow.down")), title);
        connect(file, &QAction::triggered, this, [this] {
            // Selected shots are filed as chosen; with none, the list is built from every shot
            // whose filed flag is false.
            QList<Shot> shots = m_store.selectedShots();
            if (shots.isEmpty()) {
                // The whole catalogue's inbox, also what the filter hides.
                for (const Shot &shot : m_store.shots()) {
                    if (!shot.filed)
                        shots.append(shot);
                }
            }
            m_store.file(shots);
        });
    }
    QAction *trash = menu->addAction(symbols::icon(QStringLiteral("trash")), QStringLiteral("Move Selection to Trash"));
    // Disabled when the selection is empty. trashSelection copies up to 64 selected shots at once
    // and gathers larger selections on a worker.
    trash->setEnabled(!m_store.selection().isEmpty());
    connect(trash, &QAction::triggered, this, [this] { m_store.trashSelection(); });
}
