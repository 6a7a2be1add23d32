// The centre of the main window: a placeholder when nothing is visible, else
// the grid or the paged layout, as the settings choose.
#pragma once

#include <QStackedWidget>

#include "gallery/shot_menu.h"
#include "store/coalesced_refresh.h"

class GalleryGrid;
class GalleryModel;
class PagedView;
class QLabel;
class Store;
class ThumbLoader;

namespace gallery_view {
// The placeholder's texts for the current query.
QString placeholderTitle(const QString &query);
QString placeholderDescription(const QString &query);
} // namespace gallery_view

// A title, a symbol and a line below it, centred: what a pane shows when it
// has nothing to show.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &symbol, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &description);
    QString title() const;
    QString description() const;
    // Draws the symbol now, as showing the view would; for a view made ahead.
    void prepareSymbol();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_symbolName;
    bool m_symbolDrawn = false;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
};

class GalleryView : public QStackedWidget {
    Q_OBJECT
public:
    explicit GalleryView(Store &store, QWidget *parent = nullptr, ThumbLoader *loader = nullptr);
    ~GalleryView() override;

    void setActions(const ShotActions &actions);

    GalleryGrid &grid() const { return *m_grid; }
    PagedView &paged() const { return *m_paged; }
    EmptyStateView &placeholder() const { return *m_placeholder; }
    GalleryModel &model() const { return *m_model; }

    // Shows the presentation the store and settings call for now.
    void choose();

private:
    void scheduleChoose();

    Store &m_store;
    GalleryModel *m_model;
    EmptyStateView *m_placeholder;
    GalleryGrid *m_grid;
    PagedView *m_paged;
    CoalescedRefresh *m_choose = new CoalescedRefresh([this] { choose(); }, this);
};
