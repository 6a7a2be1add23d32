// The paged layout of the gallery: one large page per shot over a filmstrip,
// both kept on the one selected shot. Scrolls the program starts (to follow
// the selection) select nothing on their way; only where the user lands is
// selected.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "gallery/shot_menu.h"
#include "store/coalesced_refresh.h"
#include "store/shot_list.h"

class PreviewLoader;
class Store;
class ThumbLoader;

// The pages, side by side; `position` is the page at the centre, fractional
// while it moves.
class Pager : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double position READ position WRITE setPosition)
public:
    Pager(Store &store, PreviewLoader &loader, QWidget *parent = nullptr);

    void setShots(const ShotList &shots);
    double position() const { return m_position; }
    void setPosition(double position);
    int page() const { return int(std::lround(m_position)); }
    // Goes to a page, with the spring or at once; reports no page on the way.
    void goTo(int page, bool animated);
    bool isMoving() const { return m_animation.state() == QAbstractAnimation::Running; }

signals:
    // The user brought a page to rest at the centre.
    void pageChosen(int page);
    void doubleClicked(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Live {
        QString path;
        bool obscured = false;
        quint64 token = 0;
        QImage image;
        // Its decode gave no image: said in place of the progress indicator.
        bool unreadable = false;
    };
    void updateLivePages();
    void previewReady(quint64 token, const QString &path);
    void previewFailed(quint64 token);
    void paintPage(QPainter &painter, const QRect &area, int index);

    Store &m_store;
    PreviewLoader &m_loader;
    ShotList m_shots;
    double m_position = 0;
    QPropertyAnimation m_animation;
    bool m_userMove = false;
    QHash<qint64, Live> m_live;
    QTimer m_spinner;
    int m_spinnerAngle = 0;
};

class FilmstripModel : public QAbstractListModel {
    Q_OBJECT
public:
    void setShots(const ShotList &shots);
    const ShotList &shots() const { return m_shots; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ShotList m_shots;
};

class Filmstrip : public QListView {
    Q_OBJECT
public:
    Filmstrip(Store &store, ThumbLoader &loader, FilmstripModel &model, QWidget *parent = nullptr);
    ~Filmstrip() override;

    // Centres an item, with the spring or at once; reports nothing on the way.
    void centre(int row, bool animated);
    // The item the strip was last brought to (at the ends it cannot stand
    // at the very centre).
    int centreRow() const;

signals:
    // The user clicked an item, or scrolled and let one rest at the centre.
    void itemChosen(int row);
    void doubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestVisible();
    int rowAtCentre() const;

    Store &m_store;
    ThumbLoader &m_loader;
    FilmstripModel &m_model;
    QPropertyAnimation m_animation;
    QTimer m_rest;
    bool m_programScroll = false;
    // A wheel turned since the strip last came to rest.
    bool m_userScroll = false;
    int m_current = -1;
    QSet<QString> m_requested;
};

class PagedView : public QWidget {
    Q_OBJECT
public:
    PagedView(Store &store, ThumbLoader &thumbs, QWidget *parent = nullptr, PreviewLoader *previews = nullptr);

    ShotActions actions;
    Pager &pager() const { return *m_pager; }
    Filmstrip &filmstrip() const { return *m_filmstrip; }

    // Selects one shot of the gallery's order, writing only a change.
    void selectGalleryShot(qint64 id);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void selectionChanged();
    int indexOf(qint64 id) const;
    void openAt(int index);

    Store &m_store;
    FilmstripModel m_filmModel;
    Pager *m_pager;
    Filmstrip *m_filmstrip;
    // Shown since it last gave way to another layout.
    bool m_appeared = false;
    // The list changed while the view was hidden.
    bool m_stale = false;
    CoalescedRefresh *m_refresh = new CoalescedRefresh([this] { refresh(); }, this);
};
