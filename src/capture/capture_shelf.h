// The capture shelf: a small floating panel near the lower right corner that
// offers one fresh screenshot for quick actions. It never takes the focus when
// it appears, and hides itself a while after it was shown unless the pointer
// rests on it. One per process.
#pragma once

#include <QObject>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "store/coalesced_refresh.h"
#include "store/store_dependencies.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class Thumb;
class Store;
class CaptureShelf;

// The shelf's content for one shot; it follows the store, so it always shows
// the catalogue's current view of the shot.
class CaptureShelfView : public QWidget {
    Q_OBJECT
public:
    // Shot 0 is none: a view made ahead of the first capture.
    CaptureShelfView(Store &store, qint64 shotID, CaptureShelf &shelf, QWidget *parent = nullptr);

    Store &store() const { return m_store; }
    qint64 shotID() const { return m_shotID; }
    // Shows another shot, with nothing of the one before.
    void setShot(const Shot &shot);
    // The shot is hidden until its text is read (when text is read at all)
    // or while the privacy lock covers it.
    static bool isLocked(const Store &store, const Shot &shot);

    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    Thumb *thumb() const { return m_thumb; }
    QWidget *details() const { return m_details; }
    QPushButton *button(const QString &title) const;

    // Reads the store again; runs once per turn of the event loop however many changes came.
    void refresh();
    // For a view made ahead of the first capture (no shot yet): lays out and
    // draws the window off screen as a fresh capture shows it, so that the
    // style's shapes and the glyphs of its fonts are cached by then.
    void drawAhead();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void scheduleRefresh();
    std::optional<Shot> shot() const;
    std::optional<Shot> handed() const;
    void present(const Shot &current);
    Thumb *makeThumb();

    Store &m_store;
    qint64 m_shotID;
    CaptureShelf &m_shelf;
    // The shot as show() was given it, until the library has it.
    std::optional<Shot> m_handed;
    QWidget *m_details = nullptr;
    QHBoxLayout *m_row = nullptr;
    Thumb *m_thumb = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QList<QPushButton *> m_buttons;
    CoalescedRefresh *m_refresh = new CoalescedRefresh([this] { refresh(); }, this);
};

class CaptureShelf : public QObject, public ShelfService {
    Q_OBJECT
public:
    static constexpr int width = 366;
    static constexpr int rightInset = 24;
    static constexpr int bottomInset = 180;

    CaptureShelf();
    ~CaptureShelf() override;

    void show(Store &store, const Shot &shot) override;
    void hide() override;
    // Makes the window and its content, hidden, so that the first capture
    // only fills it in and shows it.
    void prepare(Store &store) override;
    // Starts the automatic hide again from its full delay.
    void scheduleDismiss();
    void setHovering(bool hovering);
    // Fits the panel's height to its content.
    void fitPanel();

    // Top-left corner of a shelf of `size` in a screen's available area.
    static QPoint placement(const QRect &available, const QSize &size);

    // Milliseconds the shelf stays after it was shown or left by the pointer.
    int dismissDelayMs = 12000;

    QWidget *panel() const { return m_panel; }
    CaptureShelfView *view() const { return m_view; }
    bool hovering() const { return m_hovering; }
    bool dismissPending() const { return m_dismiss.isActive(); }

private:
    // The window and a content for `store`, made once.
    void ensureMade(Store &store);
    void place();

    QPointer<QFrame> m_panel;
    QPointer<CaptureShelfView> m_view;
    QTimer m_dismiss;
    bool m_hovering = false;
};
