// Runs a view's refresh once per turn of the event loop, however many of the
// signals it watches fire in that turn. A reload assigns several published
// fields one after another; a view that redrew on each would redraw eight
// times for one change.
#pragma once

#include <QObject>

#include <functional>

class CoalescedRefresh : public QObject {
    Q_OBJECT

public:
    CoalescedRefresh(std::function<void()> refresh, QObject *parent);

    // Any emission of `signal` asks for one refresh at the next turn.
    template <typename Sender, typename Signal>
    void watch(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &CoalescedRefresh::schedule);
    }

    void schedule();
    bool isPending() const { return m_pending; }
    // Runs a pending refresh now, for a view that must be current before it
    // is shown.
    void flush();

private:
    void run();

    std::function<void()> m_refresh;
    bool m_pending = false;
};
