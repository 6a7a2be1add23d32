/*
 * Builds a shot's context menu out of Store calls; each action captures a pointer to the store and
 * a copy of the shot, so it can run after this function has returned. The commands that show or
 * hand out the shot go through the store's withAccess with that shot alone, and the others call
 * the store directly. The three bulk commands (shrink, remove and trash) work out their shots
 * through targets() only when triggered, so that a selection of several that includes the clicked
 * shot is acted on as a whole.
 */
#include "gallery/shot_menu.h"

#include <QMenu>

#include "core/texts.h"
#include "store/store.h"

namespace shot_menu {

QList<Shot> targets(const Store &store, const Shot &shot)
{
    // A shot outside the selection, or a selection of just one, gives the shot alone: with {3, 5}
    // selected, a click on 7 gives [7].
    if (store.selection().contains(shot.id) && store.selection().size() > 1)
        return store.selectedShots();
    return {shot};
}

void populate(QMenu &menu, Store &store, const Shot &shot, const ShotActions &actions)
{
    // The lambdas copy this pointer, so they stay usable after populate returns, for as long as
    // the store lives.
    Store *s = &store;
    // The gated commands hand the store this shot alone, whatever is selected.
    const auto gated = [&menu, s, shot](const QString &title, std::function<void()> action) {
        // Each menu action holds its own copy of the inner command and runs it only through
        // withAccess.
        return menu.addAction(title, [s, shot, action] { s->withAccess({shot}, action); });
    };
    gated(QStringLiteral("Open"), [s, shot] { s->open(shot); });
    gated(texts::revealInFileManager(), [s, shot] { s->reveal(shot); });
    menu.addSeparator();
    gated(QStringLiteral("Copy Image"), [s, shot] { s->copyImage(shot); });
    gated(QStringLiteral("Copy Text"), [s, shot] { s->copyText(shot); });
    gated(QStringLiteral("Edit\u2026"), [edit = actions.edit, shot] {
        // With no edit callback set, the command does nothing once the gate is passed.
        if (edit)
            edit(shot);
    });
    menu.addSeparator();
    // The store's pin passes the gate itself, with this shot alone.
    menu.addAction(QStringLiteral("Pin to Screen"), [s, shot] { s->pin({shot}); });
    QAction *similar = menu.addAction(QStringLiteral("Find Similar"), [s, shot] { s->showSimilar(shot); });
    // A shot whose phash is 0 still lists the command, but disabled.
    similar->setEnabled(shot.phash != 0);
    gated(QStringLiteral("Share\u2026"), [s, shot] { s->share(shot); });
    // The targets are taken from the selection at the time the command is chosen, not when the
    // menu was built.
    menu.addAction(QStringLiteral("Shrink to HEIC"), [s, shot] { s->recompress(targets(*s, shot)); });
    menu.addSeparator();
    menu.addAction(shot.favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"),
                   [s, shot] { s->toggleFavorite(shot); });
    // Offered only for shots that are not filed yet.
    if (!shot.filed)
        menu.addAction(QStringLiteral("File to Library"), [s, shot] { s->file({shot}); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove from Catalogue"), [s, shot] { s->forget(targets(*s, shot)); });
    menu.addAction(QStringLiteral("Move to Trash"), [s, shot] { s->trash(targets(*s, shot)); });
}

} // namespace shot_menu
