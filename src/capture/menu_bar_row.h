// One row of the tray window's recent screenshots: thumbnail, the application
// it shows, the file name, the time with its place, and a badge for secrets.
// A click opens the file; the context menu opens, reveals, copies and trashes;
// a drag carries the file, except for a protected shot.
#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

#include "core/shot.h"

class ElidedLabel;
class QLabel;
class QMenu;
class QMimeData;
class Store;
class Thumb;

class MenuBarRow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize thumbSize{118, 74};

    MenuBarRow(Store &store, const Shot &shot, QWidget *parent = nullptr);

    const Shot &shot() const { return m_shot; }
    // Reads the lock state again (the owner unlocked or the store locked).
    void refresh();

    // "3:04 PM · Inbox": the time alone, and its place.
    static QString timeText(const Shot &shot);
    static QString placeSuffix(const Shot &shot);

    // What a drag from the row carries: nothing for a protected shot.
    std::optional<QMimeData *> dragData() const;
    // The context menu, built for the shot's state now.
    QMenu *contextMenu(QWidget *parent);

    QLabel *titleLabel() const { return m_title; }
    ElidedLabel *nameLabel() const { return m_name; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *badge() const { return m_badge; }
    Thumb *thumb() const { return m_thumb; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    Store &m_store;
    Shot m_shot;
    bool m_hovering = false;
    std::optional<QPoint> m_pressAt;
    Thumb *m_thumb = nullptr;
    QLabel *m_title = nullptr;
    ElidedLabel *m_name = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_place = nullptr;
    QLabel *m_badge = nullptr;
};
