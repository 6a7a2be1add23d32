// Where the main thread spends a stall: while the event loop has not turned
// for a while, a watchdog thread interrupts the main thread and keeps its
// stack; the stacks of a measurement are then printed, the most frequent
// first. For finding what to make faster, not for the figures (a sample
// costs a few microseconds of the main thread).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <pthread.h>
#include <thread>

class StallTracer {
public:
    // Samples once the loop has not turned for `afterMs`, then every `everyMs`.
    explicit StallTracer(int afterMs = 4, int everyMs = 1) : m_afterMs(afterMs), m_everyMs(everyMs)
    {
        s_self = this;
        m_main = pthread_self();
        struct sigaction action = {};
        action.sa_handler = &StallTracer::onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, nullptr);
        m_watchdog = std::thread([this] { watch(); });
    }
    ~StallTracer()
    {
        m_stop = true;
        m_watchdog.join();
        signal(SIGPROF, SIG_IGN);
    }

    // The event loop turned (call from a 1 ms timer on the main thread).
    void beat() { m_beat.store(nowNs(), std::memory_order_relaxed); }

    void clear() { m_count.store(0); }

    // Prints the stacks sampled since clear(), grouped, to standard error.
    void report(const char *title, int frames = 46)
    {
        const int n = std::min(m_count.load(), int(kSamples));
        if (n == 0)
            return;
        QHash<QList<quintptr>, int> counts;
        int idle = 0;
        for (int i = 0; i < n; ++i) {
            // Waiting in poll: the loop was not scheduled, not busy.
            if (m_samples[i].depth > 2 && symbol(quintptr(m_samples[i].frames[2])).contains(QLatin1String("poll"))) {
                ++idle;
                continue;
            }
            QList<quintptr> stack;
            // Frames 0-1 are the handler and the signal trampoline.
            for (int f = 2; f < m_samples[i].depth && stack.size() < frames; ++f)
                stack.append(quintptr(m_samples[i].frames[f]));
            ++counts[stack];
        }
        QList<std::pair<int, QList<quintptr>>> sorted;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        std::fprintf(stderr, "=== %s: %d samples of the main thread in stalls, %d of them waiting in poll\n", title, n,
                     idle);
        for (qsizetype s = 0; s < std::min<qsizetype>(sorted.size(), 8); ++s) {
            std::fprintf(stderr, "--- %d samples\n", sorted[s].first);
            for (quintptr address : sorted[s].second)
                std::fprintf(stderr, "    %s\n", qPrintable(symbol(address)));
        }
        std::fflush(stderr);
    }

private:
    static constexpr int kSamples = 4096;
    struct Sample {
        void *frames[48];
        int depth = 0;
    };

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static void onSignal(int)
    {
        StallTracer *self = s_self;
        const int slot = self->m_count.fetch_add(1);
        if (slot < kSamples)
            self->m_samples[slot].depth = backtrace(self->m_samples[slot].frames, 48);
    }

    void watch()
    {
        qint64 lastSample = 0;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const qint64 now = nowNs(), beat = m_beat.load(std::memory_order_relaxed);
            if (beat == 0 || now - beat < qint64(m_afterMs) * 1000000)
                continue;
            if (now - lastSample < qint64(m_everyMs) * 1000000)
                continue;
            lastSample = now;
            pthread_kill(m_main, SIGPROF);
        }
    }

    QString symbol(quintptr address)
    {
        if (const auto it = m_symbols.constFind(address); it != m_symbols.cend())
            return *it;
        Dl_info info = {};
        QString text = QStringLiteral("0x%1").arg(address, 0, 16);
        // A return address points after the call.
        if (dladdr(reinterpret_cast<void *>(address - 1), &info) && info.dli_fname) {
            const quintptr offset = address - 1 - quintptr(info.dli_fbase);
            QProcess addr2line;
            addr2line.start(QStringLiteral("addr2line"),
                            {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-s"), QStringLiteral("-e"),
                             QString::fromLocal8Bit(info.dli_fname), QStringLiteral("0x%1").arg(offset, 0, 16)});
            addr2line.waitForFinished(5000);
            const QStringList lines = QString::fromLocal8Bit(addr2line.readAllStandardOutput()).split('\n');
            if (lines.size() >= 2)
                text = lines[0].left(140) + QStringLiteral("  ") + lines[1];
        }
        m_symbols.insert(address, text);
        return text;
    }

    inline static StallTracer *s_self = nullptr;
    pthread_t m_main;
    int m_afterMs, m_everyMs;
    std::atomic<qint64> m_beat{0};
    std::atomic<int> m_count{0};
    std::atomic<bool> m_stop{false};
    Sample m_samples[kSamples];
    std::thread m_watchdog;
    QHash<quintptr, QString> m_symbols;
};

// With LUMBRIX_STALL_TRACE=1, a tracer that `beats` (a timer of the main
// thread, declared before the tracer's owner) keeps informed every millisecond;
// otherwise none.
inline std::unique_ptr<StallTracer> stallTracerFromEnvironment(QTimer &beats, int afterMs = 4, int everyMs = 1)
{
    if (!qEnvironmentVariableIntValue("LUMBRIX_STALL_TRACE"))
        return nullptr;
    auto tracer = std::make_unique<StallTracer>(afterMs, everyMs);
    beats.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beats, &QTimer::timeout, [traced = tracer.get()] { traced->beat(); });
    beats.start(1);
    return tracer;
}
