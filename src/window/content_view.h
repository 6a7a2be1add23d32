// The main window's content: the sidebar, the centre column (header above
// the gallery) and the inspector pane side by side, with the toolbar that the
// window puts above them. It keeps only the window's own pane state; all else
// it shows or changes belongs to the store and the settings.
#pragma once

#include <QWidget>

#include <optional>

#include "core/shot.h"

class CoalescedRefresh;
class ChromelessToolBar;
class HeaderView;
class PaneDivider;
class QAction;
class QMenu;
class QStackedWidget;
class QToolButton;
class SearchField;
class SidebarMaterial;
class SidebarView;
class Store;
class ThumbnailSizeControl;

class ContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr double defaultSidebarWidth = 220;
    static constexpr int centreMinimumWidth = 280;
    static constexpr int innerMinimumWidth = 520;

    // What the inspector pane shows.
    enum class InspectorPage { inspector, noSelection, multipleSelection };
    // The focused shot's inspector; else the empty state while fewer than two
    // ids are selected; else the multiple-selection pane.
    static InspectorPage inspectorPageFor(const Store &store);

    explicit ContentView(Store &store, QWidget *parent = nullptr);

    Store &store() const { return m_store; }

    // Hosts for the views other parts of the window provide. Each takes
    // ownership of the view, which replaces the placeholder shown until then.
    // The views read the store themselves: the inspector view shows the
    // store's focused shot, the multiple-selection view its selected shots.
    void setGalleryView(QWidget *view);
    void setInspectorView(QWidget *view);
    void setMultipleSelectionView(QWidget *view);

    // The toolbar for the window to place above the content.
    ChromelessToolBar *toolBar() const { return m_toolBar; }
    SearchField *searchField() const { return m_searchField; }
    HeaderView *header() const { return m_header; }
    SidebarView *sidebarView() const { return m_sidebarView; }

    // Pane state of this window; not persisted.
    bool isSidebarShown() const { return m_showSidebar; }
    void setSidebarShown(bool shown);
    bool isInspectorShown() const { return m_showInspector; }
    void setInspectorShown(bool shown);
    double sidebarWidth() const { return m_sidebarWidth; }
    void setSidebarWidth(double width);
    InspectorPage inspectorPage() const;

    // The shot open in the editor sheet, which the gallery and the inspector
    // may set to open it; the window's sheets follow editingChanged.
    const std::optional<Shot> &editing() const { return m_editing; }
    void setEditing(std::optional<Shot> shot);

    // The toolbar's two menus, rebuilt each time they open.
    QMenu *viewOptionsMenu() const { return m_viewOptionsMenu; }
    QMenu *moreOptionsMenu() const { return m_moreOptionsMenu; }
    void rebuildViewOptionsMenu();
    void rebuildMoreOptionsMenu();

    QAction *sidebarToggle() const { return m_sidebarToggle; }
    ThumbnailSizeControl *thumbnailSizeControl() const { return m_sizeControl; }
    // The size control is in the toolbar only for the grid layout.
    bool isSizeControlShown() const;
    PaneDivider *sidebarDivider() const { return m_sidebarDivider; }
    PaneDivider *inspectorDivider() const { return m_inspectorDivider; }
    QWidget *sidebarPane() const;
    QWidget *inspectorPane() const;

    // Runs pending refreshes now (tests).
    void flush();

signals:
    void editingChanged();

private:
    void buildPanes();
    void buildToolBar();
    void refresh();
    void followLayout();
    void applyInspectorWidth(double width);
    static void replacePage(QStackedWidget *stack, int index, QWidget *view);

    Store &m_store;
    CoalescedRefresh *m_refresh = nullptr;

    bool m_showSidebar = true;
    bool m_showInspector = true;
    double m_sidebarWidth = defaultSidebarWidth;
    std::optional<Shot> m_editing;

    SidebarMaterial *m_sidebar = nullptr;
    SidebarView *m_sidebarView = nullptr;
    PaneDivider *m_sidebarDivider = nullptr;
    HeaderView *m_header = nullptr;
    QStackedWidget *m_gallery = nullptr;
    PaneDivider *m_inspectorDivider = nullptr;
    QStackedWidget *m_inspector = nullptr;

    ChromelessToolBar *m_toolBar = nullptr;
    QAction *m_sidebarToggle = nullptr;
    ThumbnailSizeControl *m_sizeControl = nullptr;
    QAction *m_sizeControlAction = nullptr;
    QToolButton *m_viewOptions = nullptr;
    QMenu *m_viewOptionsMenu = nullptr;
    QToolButton *m_moreOptions = nullptr;
    QMenu *m_moreOptionsMenu = nullptr;
    SearchField *m_searchField = nullptr;
};
