// The main window's sheets: each store flag opens its sheet, window-modal, and
// closing the sheet clears the flag; several flags open one after another in
// a fixed order. Also the annotation editor's sheet, opened by the window's
// editing state, by the store's edit requests, and closed when its shot locks
// again; and the files dropped on the window.
#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

#include "core/shot.h"
#include "store/coalesced_refresh.h"


class QMimeData;
class QWidget;
class Store;

class WindowSheets : public QObject {
    Q_OBJECT
public:
    // In the order in which they open when several are asked for at once.
    enum class Sheet { purge, duplicates, shrink, cleanup, recording, editor };

    WindowSheets(Store &store, QWidget *window);

    // The shot open in the editor, if any.
    const std::optional<Shot> &editing() const { return m_editing; }
    void setEditing(const std::optional<Shot> &shot);

    // The sheet shown now, and which one it is.
    QDialog *currentDialog() const { return m_dialog; }
    std::optional<Sheet> current() const { return m_dialog ? std::optional<Sheet>(m_current) : std::nullopt; }

    // Makes a sheet's content; until a sheet's own view exists, a placeholder
    // that says what it is.
    using Factory = std::function<QDialog *(QWidget *parent)>;
    // Whether a sheet's window outlives its closing. A kept one is hidden
    // when it closes and its factory is asked again at each opening: it
    // gives the same window, made fresh, so that a new X window, its
    // polish and its first paint are paid once.
    enum class Lifetime { opening, kept };
    void setFactory(Sheet sheet, Factory factory, Lifetime lifetime = Lifetime::opening);
    // One step of making a kept sheet before it opens; true once it is
    // ready. An opening takes the steps left one a turn of the event loop,
    // so that making a sheet holds up no turn for longer than a step.
    using Readiness = std::function<bool(QWidget *parent)>;
    void setReadiness(Sheet sheet, Readiness readiness);

    // Steps that make kept sheets (and other windows of the program) ahead
    // of their first opening. They run one a turn of the event loop, spaced
    // out, once prepareAhead() is called: when the program idles after
    // start-up, or when a menu with the sheets' commands opens.
    using Preparation = std::function<void(QWidget *parent)>;
    void setPreparations(QList<Preparation> preparations);
    void addPreparation(Preparation preparation);
    void prepareAhead();
    // The quiet time after start-up before the sheets are made ahead.
    static constexpr int idleAfterStartMs = 3000;

signals:
    // The editing state changed (a request, a close, a re-lock).
    void editingChanged();

private:
    bool wanted(Sheet sheet) const;
    void clearFlag(Sheet sheet);
    void scheduleShowNext();
    void showNext();
    void closeCurrent();
    void release(QDialog *dialog, Sheet sheet);
    void prepareNext();
    void editRequested();
    void unlockedChanged();
    QDialog *placeholder(Sheet sheet) const;

    Store &m_store;
    QWidget *m_window;
    std::optional<Shot> m_editing;
    QPointer<QDialog> m_dialog;
    Sheet m_current = Sheet::purge;
    QHash<int, Factory> m_factories;
    QHash<int, Lifetime> m_lifetimes;
    QHash<int, Readiness> m_readiness;
    QList<Preparation> m_preparations;
    bool m_preparing = false;
    CoalescedRefresh *m_showNext = new CoalescedRefresh([this] { showNext(); }, this);
};

namespace file_drop {

// The local files of a drop, in its order. A web address would catalogue a
// row for a file that does not exist, so only local files count.
QList<QUrl> localFiles(const QMimeData &mime);

} // namespace file_drop

// Accepts files dragged onto a window and imports them, all of one drop in one
// call. Installed as an event filter on the window.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    FileDropTarget(Store &store, QWidget *window);

    // The import; the store's by default.
    std::function<void(const QList<QUrl> &)> import;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
