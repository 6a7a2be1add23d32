// The frame the maintenance sheets share: a header, the sheet's list (a
// placeholder when it is empty, a busy state until the first one arrives) and
// a footer with a summary, "Cancel" on Escape and the sheet's action on
// Return, enabled only while there is something to act on. Each list is
// worked out on a worker thread from the shots the store publishes; only the
// newest one asked for is shown.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

#include "core/shot.h"
#include "platform/desktop_services.h"
#include "store/main_thread_task.h"

class CoalescedRefresh;
class EmptyStateView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class Store;

class MaintenanceSheet : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<TimeStamp()>;

    struct Frame {
        int width = 620;
        QString title;
        QString caption;
        QString action;
        int listHeight = 260;
        QString emptySymbol;
        int emptyHeight = 260;
        int headerSpacing = 6;
    };

    MaintenanceSheet(Store &store, const Frame &frame, QWidget *parent);
    ~MaintenanceSheet() override;

    // The clock the lists are worked out with (the store's by default).
    void setClock(Clock clock);
    // False until the first list arrived: buttons stay disabled until then.
    bool hasList() const { return m_hasList; }
    // The sheet as a new one opens, for a window kept between openings: busy
    // until its list arrives, the sheet's own choices as they start, centred
    // over its window again.
    void startAfresh();
    // Made ahead of its first opening a step at a time, each well within a
    // frame, for a caller that lets the event loop turn between them:
    // holdLists() first (no list is worked out until it opens, startAfresh),
    // then prepareStep() until it answers true: polished and laid out, with
    // its window, its symbol and its first paint.
    void holdLists();
    bool prepareStep();
    // Bands of the window painted ahead, one a step.
    static constexpr int paintedBands = 4;
    static constexpr int preparationSteps = 4 + paintedBands;

    QPushButton *actionButton() const { return m_action; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *summaryLabel() const { return m_summary; }
    EmptyStateView *emptyState() const { return m_empty; }
    // The line under the header telling how many shots wait for their text
    // before they are compared as near duplicates; null until a sheet of
    // near duplicates first tells it.
    QLabel *waitingLabel() const { return m_waiting; }

signals:
    // A list was shown (the first one and every later one).
    void listShown();

protected:
    Store &store() const { return m_store; }
    TimeStamp now() const { return m_clock(); }
    // Controls the sheet adds under the header's caption (under the title
    // when the frame has no caption).
    QVBoxLayout *headerLayout() const { return m_header; }
    // A caption line, shown as it stands.
    QLabel *addCaption(const QString &text);
    void setListWidget(QWidget *list);
    // Asks for a new list at the next turn of the event loop.
    void scheduleList();

    void resizeEvent(QResizeEvent *event) override;
    // A closed sheet works out no lists, and drops one on its way.
    void done(int result) override;

    // For a sheet whose list may take long to work out: Cancel closes it
    // while it is busy too.
    void cancelWhileBusy();
    // What the work of a new list asks to know whether to stop: true once a
    // newer list is asked for (this call again) or the sheet closes.
    std::function<bool()> freshStop();

    // Puts back the sheet's own choices as a new sheet has them.
    virtual void resetChoices() {}
    // Does ahead what showing the sheet's first list would do once per
    // process (one step of prepareStep()).
    virtual void prepareList() {}

    // Starts working out the list, through inBackground().
    virtual void workOutList() = 0;
    // Called on the action (button or Return) once a list is shown.
    virtual void act() = 0;

    // Runs `work` on a worker thread; `show` gets its result on the main
    // thread unless a newer list was asked for in the meantime.
    template <typename Work, typename Show>
    void inBackground(Work work, Show show)
    {
        const quint64 serial = ++m_asked;
        runInBackground(this, &m_pool, std::move(work), [this, serial, show = std::move(show)](auto result) {
            if (serial == m_asked)
                show(std::move(result));
        });
    }

    // Moves the shots to the Trash; a failure is told over the sheet's window
    // once the Trash answers, after the sheet has closed.
    void trash(const QList<Shot> &shots);
    // Works out on a worker which shots the action trashes (`work` returns
    // them; it must read only what it holds) and trashes them when they
    // arrive, also when the sheet has closed meanwhile.
    template <typename Work>
    void trashInBackground(Work work)
    {
        runInBackground(this, &m_pool, std::move(work), [this](QList<Shot> shots) { trashAndLetGo(std::move(shots)); });
    }

    // Puts the list, or the placeholder when it is empty, in place, with the
    // footer's summary and whether the action has something to act on.
    void present(bool empty, const QString &summary, bool actionable);
    // The footer's summary and the action's state alone, for a change of the
    // sheet's own state that needs no new list.
    void setFooter(const QString &summary, bool actionable);
    // Tells under the header how many shots the near-duplicate comparison
    // left out because their text is not read yet; nothing when none.
    void tellWaitingForText(qsizetype count);

private:
    void trashAndLetGo(QList<Shot> shots);
    void paintAhead(int band);

    Store &m_store;
    Clock m_clock;
    QVBoxLayout *m_header;
    QStackedWidget *m_body;
    QWidget *m_busy;
    EmptyStateView *m_empty;
    QLabel *m_summary;
    QLabel *m_waiting = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_action;
    CoalescedRefresh *m_refresh;
    QThreadPool m_pool;
    quint64 m_asked = 0;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    bool m_cancelWhileBusy = false;
    bool m_hasList = false;
    int m_preparedSteps = 0;
    // Open, or made to be opened: lists are worked out.
    bool m_active = true;
    int m_listHeight = 0;
    int m_emptyHeight = 0;
};

namespace maintenance_texts {

// Secondary text in the palette's shade for lesser lines.
void makeSecondary(QWidget *widget);

// Tells over `window` which files a move to the Trash of `asked` files left
// where they were, and why, in a message box that shows every reason whole.
void tellTrashFailure(QWidget *window, qsizetype asked, const desktop::TrashOutcome &outcome);

// A footer's count of shots and their size: "1 shot · 5 bytes",
// "3 shots · 1.2 MB", and "No shots" when there are none.
QString shotsAndSize(qsizetype count, qint64 bytes);

} // namespace maintenance_texts
