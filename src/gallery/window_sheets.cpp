/*
 * Turns the store's show flags and the window's editing state into one window-modal sheet at a
 * time. Each flag signal, editing change and closed sheet asks for a coalesced showNext pass; that
 * pass first closes a sheet whose flag was cleared elsewhere, then opens the first wanted and
 * ready sheet in the fixed order, made by its factory or by a placeholder. When the user closes a
 * sheet, it is released (hidden if kept, deleted otherwise), its flag is cleared and another pass
 * is asked for, so raised flags open one after another. Preparation steps run from timers, one per
 * turn, and FileDropTarget hands the local files of each drop to its import function.
 */
#include "gallery/window_sheets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/shown_text.h"
#include "gallery/gallery_view.h"
#include "store/store.h"

namespace {

// Gives the placeholder's title. The empty return after the switch only serves values outside the
// enum.
QString sheetTitle(WindowSheets::Sheet sheet)
{
    switch (sheet) {
    case WindowSheets::Sheet::purge: return QStringLiteral("Purge Old Shots");
    case WindowSheets::Sheet::duplicates: return QStringLiteral("Find Duplicates");
    case WindowSheets::Sheet::shrink: return QStringLiteral("Shrink to HEIC");
    case WindowSheets::Sheet::cleanup: return QStringLiteral("Review Cleanup Suggestions");
    case WindowSheets::Sheet::recording: return QStringLiteral("Edit Last Recording");
    case WindowSheets::Sheet::editor: return QStringLiteral("Edit");
    }
    return {};
}

// This dynamic property marks placeholder dialogs. release tests it for null to tell a placeholder
// apart from a factory's dialog.
constexpr const char *placeholderMark = "lumbrixPlaceholder";

// This is the order that showNext walks: the first wanted sheet in it opens, so it has to follow
// the Sheet enum's documented order.
constexpr WindowSheets::Sheet order[] = {WindowSheets::Sheet::purge,   WindowSheets::Sheet::duplicates,
                                         WindowSheets::Sheet::shrink,  WindowSheets::Sheet::cleanup,
                                         WindowSheets::Sheet::recording, WindowSheets::Sheet::editor};

} // namespace

// The object is parented to the window, so it is destroyed with it.
WindowSheets::WindowSheets(Store &store, QWidget *window)
    : QObject(window)
    , m_store(store)
    , m_window(window)
{
    // Every flag change goes through the coalesced refresh and not straight to showNext, so flags
    // changed together lead to one pass.
    for (auto signal : {&Store::showPurgeChanged, &Store::showDuplicatesChanged, &Store::showShrinkChanged,
                        &Store::showCleanupChanged, &Store::showRecordingToolsChanged})
        connect(&store, signal, this, &WindowSheets::scheduleShowNext);
    connect(&store, &Store::editRequestNonceChanged, this, &WindowSheets::editRequested);
    connect(&store, &Store::unlockedSensitiveIDsChanged, this, &WindowSheets::unlockedChanged);
}

// The maps are keyed by the enum's int value. Setting a sheet again replaces both its factory and
// its lifetime.
void WindowSheets::setFactory(Sheet sheet, Factory factory, Lifetime lifetime)
{
    m_factories.insert(int(sheet), std::move(factory));
    m_lifetimes.insert(int(sheet), lifetime);
}

void WindowSheets::setReadiness(Sheet sheet, Readiness readiness)
{
    m_readiness.insert(int(sheet), std::move(readiness));
}

// Each step goes through addPreparation, so the idle timer is armed once the cleared list receives
// its first step while nothing is running.
void WindowSheets::setPreparations(QList<Preparation> preparations)
{
    m_preparations.clear();
    for (Preparation &preparation : preparations)
        addPreparation(std::move(preparation));
}

void WindowSheets::addPreparation(Preparation preparation)
{
    // Steps added while others wait run with them.
    if (m_preparations.isEmpty() && !m_preparing)
        QTimer::singleShot(idleAfterStartMs, this, &WindowSheets::prepareAhead);
    m_preparations.append(std::move(preparation));
}

// The idle timer and an opening menu may both call this. The m_preparing guard lets only the first
// of them start a chain, and the zero timer runs the first step on a later turn, not inside the
// caller.
void WindowSheets::prepareAhead()
{
    if (m_preparing || m_preparations.isEmpty())
        return;
    m_preparing = true;
    QTimer::singleShot(0, this, &WindowSheets::prepareNext);
}

void WindowSheets::prepareNext()
{
    // An empty queue ends the chain and clears m_preparing, so that a later addPreparation arms a
    // new timer.
    if (m_preparations.isEmpty()) {
        m_preparing = false;
        return;
    }
    // Steps are taken from the front, so they run in the order they were added. A step that adds
    // steps puts them behind the ones already waiting.
    m_preparations.takeFirst()(m_window);
    // A few milliseconds each: spaced out, they leave the turns between them
    // to whatever else the program does.
    constexpr int spacingMs = 30;
    QTimer::singleShot(spacingMs, this, &WindowSheets::prepareNext);
}

// Kept sheets are only hidden so that their factory can hand out the same window again.
// deleteLater defers the deletion, because this runs from inside the dialog's own finished signal.
void WindowSheets::release(QDialog *dialog, Sheet sheet)
{
    // A placeholder stands in for a factory that gave nothing: it is never kept.
    if (m_lifetimes.value(int(sheet)) == Lifetime::kept && dialog->property(placeholderMark).isNull())
        dialog->hide();
    else
        dialog->deleteLater();
}

// The five store flags decide their sheets; the editor is wanted for as long as a shot is being
// edited.
bool WindowSheets::wanted(Sheet sheet) const
{
    switch (sheet) {
    case Sheet::purge: return m_store.showPurge();
    case Sheet::duplicates: return m_store.showDuplicates();
    case Sheet::shrink: return m_store.showShrink();
    case Sheet::cleanup: return m_store.showCleanup();
    case Sheet::recording: return m_store.showRecordingTools();
    case Sheet::editor: return m_editing.has_value();
    }
    return false;
}

// Called only after the user closed the sheet. For the editor it also drops the edited shot, so
// the editor does not open again.
void WindowSheets::clearFlag(Sheet sheet)
{
    switch (sheet) {
    case Sheet::purge: m_store.setShowPurge(false); break;
    case Sheet::duplicates: m_store.setShowDuplicates(false); break;
    case Sheet::shrink: m_store.setShowShrink(false); break;
    case Sheet::cleanup: m_store.setShowCleanup(false); break;
    case Sheet::recording: m_store.setShowRecordingTools(false); break;
    case Sheet::editor:
        m_editing.reset();
        emit editingChanged();
        break;
    }
}

void WindowSheets::scheduleShowNext()
{
    m_showNext->schedule();
}

void WindowSheets::closeCurrent()
{
    // m_dialog is cleared and the dialog disconnected before close. As a result, the finished
    // handler does nothing here: the flag stays untouched and no new pass is asked for, because
    // this path closes a sheet that someone else already un-wanted or replaced.
    if (!m_dialog)
        return;
    QDialog *dialog = m_dialog;
    m_dialog = nullptr;
    dialog->disconnect(this);
    dialog->close();
    release(dialog, m_current);
}

void WindowSheets::showNext()
{
    // A flag cleared by someone else closes its sheet.
    if (m_dialog && !wanted(m_current))
        closeCurrent();
    // A sheet that is still wanted stays open, and no second sheet opens over it.
    if (m_dialog)
        return;
    for (Sheet sheet : order) {
        if (!wanted(sheet))
            continue;
        // A readiness check that is not yet ready stops this pass and asks for another one. Each
        // pass therefore takes one step, and sheets later in the order wait meanwhile instead of
        // opening first.
        if (const auto readiness = m_readiness.constFind(int(sheet));
            readiness != m_readiness.cend() && *readiness && !(*readiness)(m_window)) {
            scheduleShowNext();
            return;
        }
        // A missing factory and a factory that returns null both lead to a placeholder.
        const Factory factory = m_factories.value(int(sheet));
        // A factory that has nothing to show (no recording yet) gives nothing.
        QDialog *dialog = factory ? factory(m_window) : nullptr;
        if (!dialog)
            dialog = placeholder(sheet);
        dialog->setWindowModality(Qt::WindowModal);
        // Deleting on close is turned off so that release alone decides between hiding the dialog
        // and deleting it.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        m_dialog = dialog;
        m_current = sheet;
        // The handler captures the dialog and the sheet, and compares the dialog with m_dialog. A
        // dialog that closeCurrent already let go (or that was deleted, which nulls the QPointer)
        // is then ignored.
        connect(dialog, &QDialog::finished, this, [this, dialog, sheet] {
            if (m_dialog != dialog)
                return;
            m_dialog = nullptr;
            dialog->disconnect(this);
            release(dialog, sheet);
            // The flag is cleared after the release, and the pass that follows opens the next
            // wanted sheet, if there is one.
            clearFlag(sheet);
            scheduleShowNext();
        });
        // open returns at once, without a nested event loop, and the sheet stays window-modal.
        dialog->open();
        return;
    }
}

QDialog *WindowSheets::placeholder(Sheet sheet) const
{
    auto *dialog = new QDialog(m_window);
    auto *layout = new QVBoxLayout(dialog);
    QString title = sheetTitle(sheet);
    QString symbol = QStringLiteral("square.dashed");
    if (sheet == Sheet::recording && !m_store.lastRecordingURL()) {
        title = QStringLiteral("No Recording");
        symbol = QStringLiteral("film");
    }
    if (sheet == Sheet::editor && m_editing)
        title = shown_text::visible(m_editing->name);
    auto *state = new EmptyStateView(symbol, dialog);
    state->setTexts(title, QString());
    layout->addWidget(state, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setWindowTitle(title);
    dialog->resize(420, 260);
    dialog->setObjectName(title);
    // The mark makes release delete this dialog even for a sheet whose lifetime is kept.
    dialog->setProperty(placeholderMark, true);
    return dialog;
}

void WindowSheets::setEditing(const std::optional<Shot> &shot)
{
    // Another shot replaces the editor; none closes it.
    if (m_dialog && m_current == Sheet::editor)
        closeCurrent();
    m_editing = shot;
    emit editingChanged();
    scheduleShowNext();
}

// Looks the requested id up among the store's shots. If there is no request, or the id matches no
// shot, the editing state is left as it is.
void WindowSheets::editRequested()
{
    if (!m_store.editRequestShotID)
        return;
    for (const Shot &shot : m_store.shots()) {
        if (shot.id == *m_store.editRequestShotID) {
            setEditing(shot);
            return;
        }
    }
}

// Runs whenever the set of unlocked ids changes. If the edited shot counts as protected again, its
// editor is closed.
void WindowSheets::unlockedChanged()
{
    // The shot as the editor received it decides.
    if (m_editing && m_store.isProtected(*m_editing))
        setEditing(std::nullopt);
}

namespace file_drop {

// Keeps the order of the drop and returns an empty list when none of the URLs is a local file.
QList<QUrl> localFiles(const QMimeData &mime)
{
    QList<QUrl> files;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

} // namespace file_drop

FileDropTarget::FileDropTarget(Store &store, QWidget *window)
    : QObject(window)
{
    // The store is captured by pointer so that the default import can be swapped out by assigning
    // to the public import member.
    Store *s = &store;
    import = [s](const QList<QUrl> &urls) { s->importFiles(urls); };
    // Without accepting drops, the window would get no drag events to filter at all.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

// Returning true consumes the event before the window sees it. A drag that carries no URLs is not
// accepted, so no move or drop events follow for it. A drop is accepted even when it holds no
// local files, in which case nothing is imported.
bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (enter->mimeData()->hasUrls()) {
            enter->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> files = file_drop::localFiles(*drop->mimeData());
        drop->acceptProposedAction();
        if (!files.isEmpty() && import)
            import(files);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
