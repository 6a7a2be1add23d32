// Classifies the recognised text of 100,000 synthetic shots as a reload of the
// whole library does: content group, the six smart collections (receipts
// included) and sensitive kinds, with nothing cached between calls.
#include "core/content_group.h"
#include "core/sensitive.h"
#include "core/shot.h"
#include "core/smart_collection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

constexpr int libraryShots = 100000;

class TextMaker {
public:
    explicit TextMaker(unsigned seed)
        : m_random(seed)
    {
    }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }
    const char *pick(std::initializer_list<const char *> list) { return list.begin()[below(int(list.size()))]; }

    QString words(int n)
    {
        static const char *const pool[] = {
            "the", "project", "update", "team", "review", "shared", "design", "notes", "meeting", "weekly",
            "draft", "layout", "changes", "screen", "version", "folder", "window", "settings", "account", "profile",
            "today", "later", "results", "summary", "details", "export", "report", "quarter", "budget", "plan",
            "photo", "library", "search", "filter", "open", "recent", "items", "selected", "document", "page"};
        QStringList list;
        for (int i = 0; i < n; ++i)
            list.append(QString::fromLatin1(pool[below(int(std::size(pool)))]));
        if (!list.isEmpty())
            list[0][0] = list[0][0].toUpper();
        return list.join(QLatin1Char(' '));
    }

    QString amount() { return QStringLiteral("$%1.%2").arg(1 + below(200)).arg(below(100), 2, 10, QLatin1Char('0')); }

    QString sensitiveLine()
    {
        switch (below(5)) {
        case 0:
            return QStringLiteral("Contact: %1.%2@example.com").arg(pick({"ann", "bo", "chris"}), pick({"lee", "kim"}));
        case 1:
            return QStringLiteral("password: %1%2").arg(pick({"hunter", "secret", "letmein"})).arg(below(9999));
        case 2:
            return QStringLiteral("Card 4242 4242 4242 4242 exp 12/27");
        case 3:
            return QStringLiteral("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl");
        default:
            return QStringLiteral("AWS key AKIAIOSFODNN7EXAMPLE in config");
        }
    }

    QStringList codeEditor()
    {
        QStringList l = {"main.swift", "Sources", "Package.swift", "import Foundation", "", "struct Loader {"};
        while (l.size() < 36) {
            l << QStringLiteral("    let %1 = %2").arg(pick({"count", "items", "path", "name"})).arg(below(1000))
              << QStringLiteral("    func %1() -> Int {").arg(pick({"load", "save", "reset"}))
              << QStringLiteral("        return %1").arg(below(100)) << "    }";
        }
        l << "}" << QStringLiteral("Ln %1, Col %2").arg(below(400)).arg(below(80));
        return l;
    }

    QStringList chat()
    {
        QStringList l = {"Messages", "Search"};
        while (l.size() < 38) {
            l << QString::fromLatin1(pick({"Alice", "Bob", "Carol", "Dan"}))
              << words(4 + below(8)) + QLatin1Char('?')
              << QStringLiteral("%1:%2 %3").arg(1 + below(12)).arg(below(60), 2, 10, QLatin1Char('0')).arg(pick({"AM", "PM"}));
        }
        l << "Delivered" << "Reply" << "iMessage";
        return l;
    }

    QStringList receipt()
    {
        QStringList l = {QString::fromLatin1(pick({"Corner Market", "Cafe Nord", "Hardware Hub"})),
                         "Receipt", QStringLiteral("Order #%1").arg(10000 + below(90000)),
                         QStringLiteral("%1/%2/2025").arg(1 + below(12)).arg(1 + below(28))};
        while (l.size() < 32)
            l << words(2) + QLatin1Char(' ') + amount();
        l << "Subtotal " + amount() << "Tax " + amount() << "Total " + amount() << "Visa ending 4242"
          << "Thank you for shopping" << "Returns within 30 days" << words(6) << words(5);
        return l;
    }

    QStringList webPage()
    {
        QStringList l = {QStringLiteral("https://news.example.com/%1/%2").arg(pick({"world", "tech"})).arg(below(99999)),
                         "Home", "Sections", "Sign in"};
        while (l.size() < 34)
            l << words(6 + below(8));
        l << "Privacy" << "Terms" << "Cookie settings" << "Contact us" << "Copyright 2025" << "Learn more";
        return l;
    }

    QStringList terminal()
    {
        QStringList l = {"Terminal", "user@host:~/src/app$ make"};
        while (l.size() < 30)
            l << QStringLiteral("[%1/%2] Building CXX object src/%3.o").arg(below(200)).arg(200).arg(pick({"core", "store", "app"}));
        l << "src/core/loader.cpp:42:7: error: use of undeclared identifier 'count'"
          << "1 error generated." << "ninja: build stopped: subcommand failed." << "Stack trace:"
          << "  #0 0x7f3a loader::run()" << "  #1 0x7f3b main" << "Build FAILED" << "$" << "" << "";
        return l;
    }

    QStringList tracker()
    {
        QStringList l = {"Board", "Backlog", "Filters"};
        while (l.size() < 34) {
            l << QStringLiteral("%1-%2 %3").arg(pick({"APP", "WEB", "OPS"})).arg(1 + below(5000)).arg(words(5))
              << QStringLiteral("Status: %1").arg(pick({"Open", "In Progress", "Done"}));
        }
        l << "Assignee" << "Priority" << "Reporter" << "Labels" << "Sprint 12" << "Issue";
        return l;
    }

    QStringList document()
    {
        QStringList l = {"Quarterly Plan.odt", "File Edit View Insert Format"};
        while (l.size() < 40)
            l << words(8 + below(6)) + QLatin1Char('.');
        return l;
    }

    QStringList settingsPane()
    {
        QStringList l = {"Settings", "General", "Appearance", "Notifications", "Privacy & Security"};
        while (l.size() < 40)
            l << words(2 + below(3)) << QString::fromLatin1(pick({"On", "Off", "Automatic", "Never"}));
        return l;
    }

    Shot shot(qint64 id)
    {
        Shot s;
        s.id = id;
        QStringList lines;
        switch (below(8)) {
        case 0: lines = codeEditor(); break;
        case 1: lines = chat(); break;
        case 2: lines = receipt(); break;
        case 3: lines = webPage(); break;
        case 4: lines = terminal(); break;
        case 5: lines = tracker(); break;
        case 6: lines = document(); break;
        default: lines = settingsPane(); break;
        }
        if (chance(15))
            lines.insert(below(int(lines.size())), sensitiveLine());
        s.ocr = lines.join(QLatin1Char('\n'));
        s.ocrDone = !chance(5);
        static const char *const apps[][2] = {{"Firefox", "firefox"}, {"Terminal", "org.gnome.Terminal"},
                                              {"Text Editor", "org.gnome.TextEditor"}, {"Slack", "slack"},
                                              {"LibreOffice Writer", "libreoffice-writer"}, {"Settings", "gnome-control-center"}};
        const auto &app = apps[below(int(std::size(apps)))];
        s.appName = QString::fromLatin1(app[0]);
        s.bundleID = QString::fromLatin1(app[1]);
        s.appAttributionTrusted = chance(70);
        if (chance(3))
            s.shownName = QStringLiteral("Desktop");
        return s;
    }

private:
    std::mt19937 m_random;
};

const QList<Shot> &library()
{
    static const QList<Shot> shots = [] {
        TextMaker maker(20250310);
        QList<Shot> list;
        list.reserve(libraryShots);
        for (int i = 0; i < libraryShots; ++i)
            list.append(maker.shot(i + 1));
        return list;
    }();
    return shots;
}

// What one shot costs a reload: its group, the six collections, its sensitive kinds.
int classify(const Shot &shot)
{
    int signal = int(ContentGroup::forShot(shot).kind);
    for (const SmartCollection collection : SmartCollection::allCases())
        signal += collection.matches(shot) ? 1 : 0;
    signal += int(sensitive::kinds(shot.ocr).size());
    return signal;
}

void BM_ClassifyLibrary(benchmark::State &state)
{
    const QList<Shot> &shots = library();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int total = 0;
        for (const Shot &shot : shots)
            total += classify(shot);
        benchmark::DoNotOptimize(total);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("classified %d shots in %.2f s: %.0f shots per second (uncached)\n", int(shots.size()), seconds,
                    double(shots.size()) / seconds);
    }
    state.counters["shots_per_second"] =
        benchmark::Counter(double(shots.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClassifyLibrary)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts on their own, over the first 10,000 shots, to show where time goes.
template <typename Work>
void runPart(benchmark::State &state, Work work)
{
    const QList<Shot> &shots = library();
    const qsizetype n = std::min<qsizetype>(10000, shots.size());
    for (auto _ : state) {
        int total = 0;
        for (qsizetype i = 0; i < n; ++i)
            total += work(shots[i]);
        benchmark::DoNotOptimize(total);
    }
    state.counters["shots_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ContentGroup(benchmark::State &state)
{
    runPart(state, [](const Shot &s) { return int(ContentGroup::forShot(s).kind); });
}
BENCHMARK(BM_ContentGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Receipts(benchmark::State &state)
{
    runPart(state, [](const Shot &s) { return int(receipt_classifier::matches(s)); });
}
BENCHMARK(BM_Receipts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OtherCollections(benchmark::State &state)
{
    runPart(state, [](const Shot &s) {
        int n = 0;
        for (const SmartCollection c : SmartCollection::allCases())
            n += c != SmartCollection::receipts && c.matches(s) ? 1 : 0;
        return n;
    });
}
BENCHMARK(BM_OtherCollections)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sensitive(benchmark::State &state)
{
    runPart(state, [](const Shot &s) { return int(sensitive::kinds(s.ocr).size()); });
}
BENCHMARK(BM_Sensitive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    library();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
