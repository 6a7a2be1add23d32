/*
 * Builds the inspector's action pane for one shot: a grid of icon buttons, four to a row, and a
 * More Actions menu that is rebuilt each time it opens. Every action passes the current shot to
 * the Store. The buttons do nothing until setShot has supplied a shot, and the menu stays empty
 * without one. setShot stores the shot and calls refresh. refresh switches the favourite button's
 * title and symbol and enables copying recognised text only when the shot has some.
 */
#include "inspector/inspector_actions.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/texts.h"
#include "platform/symbols.h"
#include "store/store.h"

InspectorIconButton::InspectorIconButton(const QString &title, const QString &symbol, QWidget *parent)
    : QToolButton(parent)
{
    setFixedSize(side, side);
    setIconSize(QSize(20, 20));
    setFocusPolicy(Qt::TabFocus);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    setFont(semibold);
    setSymbol(title, symbol);
}

void InspectorIconButton::setSymbol(const QString &title, const QString &symbol)
{
    const QIcon icon = symbols::icon(symbol);
    setIcon(icon);
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    // When the symbol yields no icon, the button shows its title instead of showing nothing.
    setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

InspectorActions::InspectorActions(Store &store, std::function<void(const Shot &)> edit, QWidget *parent)
    : QWidget(parent), m_store(store), m_edit(std::move(edit))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 3, 0, 3);
    stack->setSpacing(8);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(7);
    stack->addLayout(grid);

    Store *s = &m_store;
    // Buttons are placed in row order, four to a row: the fifth button (index 4) goes to row 1,
    // column 0.
    const auto add = [this, grid](const QString &title, const QString &symbol, std::function<void(const Shot &)> run) {
        auto *button = new InspectorIconButton(title, symbol, this);
        const int index = int(m_buttons.size());
        grid->addWidget(button, index / 4, index % 4, Qt::AlignCenter);
        // The click reads m_shot when it fires, not when the button was made, so one set of
        // buttons serves every shot that setShot supplies.
        connect(button, &QToolButton::clicked, this, [this, run] {
            if (m_shot)
                run(*m_shot);
        });
        m_buttons.append(button);
        return button;
    };
    // The store's open, reveal, copy, pin and share ask for the owner's
    // authentication themselves when the shot is protected.
    add(QStringLiteral("Open Image"), QStringLiteral("arrow.up.forward.app"), [s](const Shot &shot) { s->open(shot); });
    add(texts::revealInFileManager(), QStringLiteral("folder"), [s](const Shot &shot) { s->reveal(shot); });
    add(QStringLiteral("Copy Image"), QStringLiteral("photo.on.rectangle"), [s](const Shot &shot) { s->copyImage(shot); });
    m_copyText = add(QStringLiteral("Copy Recognized Text"), QStringLiteral("text.viewfinder"),
                     [s](const Shot &shot) { s->copyText(shot); });
    m_favorite = add(QStringLiteral("Add to Favorites"), QStringLiteral("star"), [s](const Shot &shot) { s->toggleFavorite(shot); });
    add(QStringLiteral("Edit or Redact"), QStringLiteral("pencil.tip.crop.circle"), [this, s](const Shot &shot) {
        // Editing is handed to the store's withAccess with a callback that opens the editor. The
        // callback holds its own copy of the shot, so it edits the shot that was clicked even if
        // setShot has moved on. It checks m_edit because an empty function may have been passed
        // in.
        s->withAccess({shot}, [this, shot] {
            if (m_edit)
                m_edit(shot);
        });
    });
    add(QStringLiteral("Pin to Screen"), QStringLiteral("pin"), [s](const Shot &shot) { s->pin({shot}); });
    add(QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"), [s](const Shot &shot) { s->share(shot); });
    // Equal stretch gives the four columns equal shares of the pane's width.
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);

    m_menu = new QMenu(this);
    // Rebuilding on every opening makes the entries reflect the current shot, its protection, and
    // the project list in settings at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        // Clearing drops the submenus' actions but not the submenus, which
        // the menu owns: without this each opening would leave one behind.
        qDeleteAll(m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
        fillMenu(*m_menu);
    });
    m_more = new QToolButton(this);
    m_more->setText(QStringLiteral("More Actions"));
    m_more->setIcon(symbols::icon(QStringLiteral("ellipsis.circle")));
    m_more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setMenu(m_menu);
    stack->addWidget(m_more, 0, Qt::AlignLeft);
    // Sets the favourite and text buttons' states before any shot has been given.
    refresh();
}

InspectorIconButton *InspectorActions::button(const QString &title) const
{
    // Buttons are matched by tooltip, which setSymbol sets to the title. The favourite button
    // therefore answers only to the title refresh last gave it.
    for (InspectorIconButton *button : m_buttons) {
        if (button->toolTip() == title)
            return button;
    }
    return nullptr;
}

void InspectorActions::setShot(const Shot &shot)
{
    m_shot = shot;
    refresh();
}

void InspectorActions::refresh()
{
    const bool favorite = m_shot && m_shot->favorite;
    m_favorite->setSymbol(favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"),
                          favorite ? QStringLiteral("star.fill") : QStringLiteral("star"));
    m_copyText->setEnabled(m_shot && !m_shot->ocr.isEmpty());
}

void InspectorActions::fillMenu(QMenu &menu)
{
    if (!m_shot)
        return;
    // Copied so that the menu's callbacks act on this shot even if setShot changes m_shot while
    // the menu is open.
    const Shot shot = *m_shot;
    Store *s = &m_store;
    const auto item = [&menu, this](QMenu *into, const QString &title, const QString &symbol, bool enabled,
                                    std::function<void()> run) {
        QAction *action = into->addAction(symbols::icon(symbol), title);
        action->setEnabled(enabled);
        // Connecting with the menu as context ends the connection when the menu is destroyed.
        connect(action, &QAction::triggered, &menu, std::move(run));
        return action;
    };
    const bool hasText = !shot.ocr.isEmpty();
    // Copying as a table and translating send the text on without asking the
    // owner: while the shot is protected they do nothing.
    const bool textFree = hasText && !m_store.isProtected(shot);

    menu.addSection(QStringLiteral("Explore"));
    item(&menu, QStringLiteral("Find Similar"), QStringLiteral("square.on.square"), shot.phash != 0,
         [s, shot] { s->showSimilar(shot); });
    item(&menu, QStringLiteral("Copy as Table"), QStringLiteral("tablecells"), textFree, [s, shot] {
        // Protection is checked again when the item is chosen, because it can change between the
        // menu opening and the click.
        if (!s->isProtected(shot))
            s->copyAsTable(shot);
    });
    item(&menu, QStringLiteral("Translate Text…"), QStringLiteral("character.bubble"), textFree, [s, shot] {
        if (!s->isProtected(shot))
            s->translateText(shot);
    });

    menu.addSection(QStringLiteral("Organize"));
    QMenu *projects = menu.addMenu(symbols::icon(QStringLiteral("folder.badge.gearshape")), QStringLiteral("Add to Project"));
    const QStringList names = m_store.settings().projects();
    if (names.isEmpty()) {
        // With no projects, the submenu still opens and holds one disabled hint instead of being
        // empty.
        projects->addAction(QStringLiteral("Create a project in Settings"))->setEnabled(false);
    } else {
        for (const QString &name : names) {
            // A menu would take "&" for a shortcut mark.
            QAction *project = projects->addAction(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
            // The callback captures the unescaped name, so the project is assigned under its real
            // name and not under the doubled-ampersand label.
            connect(project, &QAction::triggered, &menu, [s, shot, name] { s->assignProject(name, {shot}); });
        }
    }
    item(&menu, QStringLiteral("File to Library"), QStringLiteral("tray.and.arrow.down"), !shot.filed,
         [s, shot] { s->file({shot}); });
    // Only a "heic" suffix, in any letter case, disables shrinking. Any other suffix, or none at
    // all, leaves the item enabled.
    const bool heic = QFileInfo(shot.path).suffix().toLower() == QLatin1String("heic");
    item(&menu, QStringLiteral("Shrink to HEIC"), QStringLiteral("arrow.down.circle"), !heic,
         [s, shot] { s->recompress({shot}); });

    menu.addSeparator();
    item(&menu, QStringLiteral("Move to Trash"), QStringLiteral("trash"), true, [s, shot] { s->trash({shot}); });
}
