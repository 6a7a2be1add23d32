// Quick find: a floating panel over whatever window is active, in which a few
// typed words list the matching shots; Return or a click copies the chosen
// image, and closing gives the focus back to the window that had it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "capture/x11_window_hints.h"
#include "core/shot.h"
#include "store/store_dependencies.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QuickFindPanel;
class Store;
class Thumb;

// One result: thumbnail, name and a line about it; the selected one is marked.
// The texts are painted, cut to the room they have, only when the row shows:
// a list of them costs one widget and a thumbnail each, not a layout of labels.
class QuickFindRow : public QWidget {
    Q_OBJECT
public:
    QuickFindRow(Store &store, const Shot &shot, QWidget *parent = nullptr);
    // Shows another shot; the row is kept for the next result list.
    void setShot(Store &store, const Shot &shot);
    void setSelected(bool selected);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool obscured() const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Thumb *m_thumb;
    QString m_title;
    QString m_subtitle;
    QFont m_subtitleFont;
    bool m_badge = false;
    bool m_selected = false;
};

class QuickFindView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxResults = 40;

    QuickFindView(Store &store, QuickFindPanel &panel, QWidget *parent = nullptr);

    // Asks the store on its worker; the rows follow when the answer for the
    // text now in the field arrives.
    void search();
    void copySelected();
    void moveSelection(int step);
    void clickRow(int position);

    QLineEdit *field() const { return m_field; }
    const QList<Shot> &results() const { return m_results; }
    int index() const { return m_index; }
    QList<QuickFindRow *> rows() const { return m_rows; }
    QString emptyTitle() const;
    bool emptyHintShown() const;
    bool copyHintShown() const;
    // A search was asked for whose rows are not shown yet.
    bool searching() const { return m_searchesShown != m_searchesAsked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showResults(quint64 serial, QList<Shot> results);
    void showIndex();
    void copyWhenShown();

    Store &m_store;
    QuickFindPanel &m_panel;
    QLineEdit *m_field = nullptr;
    QLabel *m_copyHint = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    // The rows of the results shown, the first of m_pool; the rest are
    // hidden until a longer list comes.
    QList<QuickFindRow *> m_rows;
    QList<QuickFindRow *> m_pool;
    QList<Shot> m_results;
    int m_index = 0;
    // Searches asked for and the last one shown: only the last one asked for
    // is shown, whatever was typed over before its answer came.
    quint64 m_searchesAsked = 0;
    quint64 m_searchesShown = 0;
    // Return pressed while this search was asked for (0: none): its first
    // row is copied once shown, if the panel is still open.
    quint64 m_copyOnceShown = 0;
};

class QuickFindPanel : public QObject, public QuickFindService {
    Q_OBJECT
public:
    static constexpr QSize size{620, 420};

    // `focus` reads and gives back the active window; null means X11's.
    explicit QuickFindPanel(std::unique_ptr<WindowFocus> focus = nullptr);
    ~QuickFindPanel() override;

    bool isOpen() const override;
    void open(Store &store) override;
    void close() override;

    // Top-left corner of the panel in a screen's available area: centred
    // across, its lower edge 12% of the height above the middle, and never
    // above the area's top.
    static QPoint placement(const QRect &available, const QSize &size);
    // Whether closing gives the focus back: only to another application; two
    // unknown applications count as the same.
    static bool shouldReactivate(const std::optional<PreviousWindow> &previous, const std::optional<QString> &ours);

    QWidget *panel() const { return m_panel; }
    QuickFindView *view() const { return m_view; }
    const std::optional<PreviousWindow> &previous() const { return m_previous; }

private:
    std::unique_ptr<WindowFocus> m_focus;
    QPointer<QFrame> m_panel;
    QPointer<QuickFindView> m_view;
    std::optional<PreviousWindow> m_previous;
};
