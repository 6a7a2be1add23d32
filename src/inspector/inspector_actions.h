// The inspector's actions for its one shot: a grid of eight icon buttons for
// the frequent ones and a "More Actions" menu for the rest. What shows or
// hands out the shot's content asks the store, which asks the owner first for
// a protected shot; the organising actions act at once.
#pragma once

#include <QList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/shot.h"

class QMenu;
class Store;

// The inspector's square icon button: the symbol, with the title as tooltip,
// accessible name and, where the icon theme has no icon, as its text.
class InspectorIconButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int side = 42;

    InspectorIconButton(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    void setSymbol(const QString &title, const QString &symbol);
};

class InspectorActions : public QWidget {
    Q_OBJECT
public:
    // `edit` opens the editor for a shot (the window's editing state).
    InspectorActions(Store &store, std::function<void(const Shot &)> edit, QWidget *parent = nullptr);

    // The shot the titles and disabled states follow.
    void setShot(const Shot &shot);

    const QList<InspectorIconButton *> &buttons() const { return m_buttons; }
    InspectorIconButton *button(const QString &title) const;
    QToolButton *moreButton() const { return m_more; }
    // Fills a menu with the "More Actions" items for the current shot; the
    // button's menu is filled so each time it opens.
    void fillMenu(QMenu &menu);

private:
    void refresh();

    Store &m_store;
    std::function<void(const Shot &)> m_edit;
    std::optional<Shot> m_shot;
    QList<InspectorIconButton *> m_buttons;
    InspectorIconButton *m_favorite = nullptr;
    InspectorIconButton *m_copyText = nullptr;
    QToolButton *m_more = nullptr;
    QMenu *m_menu = nullptr;
};
