// Catalogue speed over a library of 100,000 synthetic screenshots with about 40
// lines of recognised text each: indexing as a scan does, recognised text as the
// text pipeline stores it, loading every shot, and a two-word prefix search.
// Loading is compared with the sqlite3 command selecting the same rows from the
// same file.
//
// The catalogue is kept in $LUMBRIX_BENCH_DIR (default ./catalogue-bench) and
// reused by later runs; the insert benchmarks rebuild it.
#include "core/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace {

// The library size every benchmark works on; ensureCatalogue reuses a kept file only when it holds
// exactly this many shots, all with recognised text.
constexpr int kShots = 100000;
// Passed unchanged to both search benchmarks and printed with the search time at the end of main.
constexpr const char kTwoWordQuery[] = "inv 2024";
// The statement handed to the sqlite3 command as its second argument, newest date first, so the
// command does the same select-and-sort work that the load is compared with.
constexpr const char kAllShotsSql[] =
    "SELECT id,path,name,date,added,bytes,width,height,appName,captureType,filed,ocr,ocrDone,note,tags,favorite,"
    "sensitive,phash,barcodes,bundleID,shownName,appAttributionTrusted FROM shots ORDER BY date DESC";

// An unset or empty LUMBRIX_BENCH_DIR gives catalogue-bench, resolved against the current
// directory; the result is absolute either way.
QString benchDir()
{
    const QByteArray configured = qgetenv("LUMBRIX_BENCH_DIR");
    return QDir(configured.isEmpty() ? QStringLiteral("catalogue-bench") : QString::fromLocal8Bit(configured))
        .absolutePath();
}

QString cataloguePath()
{
    return benchDir() + QStringLiteral("/lumbrix.sqlite");
}

// Recognised text that looks like what screenshots hold: application chrome,
// prose, code, chat, receipts and terminals, with dates, amounts and addresses.
class TextGenerator {
public:
    explicit TextGenerator(quint64 seed)
        : m_random(seed)
    {
    }

    // One of seven kinds is drawn, then 34 + pick(13) lines, so 34 to 46 lines joined by newlines;
    // each line's shape depends on its kind and its index within the shot.
    QString shotText()
    {
        static const char *const kinds[] = {"browser", "code", "chat", "receipt", "terminal",
                                                          "document", "settings"};
        const int kind = pick(int(std::size(kinds)));
        const int lines = 34 + pick(13);
        QStringList out;
        out.reserve(lines);
        for (int i = 0; i < lines; ++i)
            out.append(line(kind, i));
        return out.join(QLatin1Char('\n'));
    }

    // Uniform over 0 to n - 1; n must be at least 1, since n = 0 would give an empty range.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QString word()
    {
        // Zipf-like: common words far more often than rare ones.
        // Everyday words of interfaces and prose; the words of receipts (invoice,
        // total, VAT) appear only on receipts, as in a real library.
        static const char *const words[] = {
            "the", "to", "and", "of", "a", "in", "for", "is", "on", "you", "with", "this", "it", "your", "be",
            "are", "at", "from", "or", "new", "all", "more", "by", "can", "not", "we", "will", "have", "our",
            "if", "page", "search", "home", "account", "time", "free", "view", "contact", "project", "update",
            "team", "open", "file", "settings", "message", "today", "share", "save", "click", "sign", "data",
            "user", "report", "review", "meeting", "design", "build", "release", "version", "support",
            "privacy", "terms", "download", "product", "service", "schedule", "calendar", "weekly", "summary",
            "details", "status", "pending", "approved", "draft", "forecast", "quarterly", "address", "phone",
            "screenshot", "window", "display", "error", "warning", "failed", "success", "loading", "network",
            "server", "database", "query", "index", "cache", "memory", "thread", "config", "deploy", "branch",
            "commit", "merge", "pull", "request", "issue", "ticket", "sprint", "backlog", "roadmap", "feature",
            "feedback", "photo", "music", "video", "travel", "weather", "notes", "reminder", "inbox", "album"};
        // Raising u to the power 2.2 pushes indices toward the front of the list: u = 0.5 lands at
        // about 0.22 of the list, so half of all draws come from roughly its first fifth.
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
        const size_t count = std::size(words);
        // The min keeps the index inside the list whatever the rounding of the product.
        const size_t index = std::min(size_t(std::pow(u, 2.2) * double(count)), count - 1);
        return QString::fromLatin1(words[index]);
    }

    QString sentence(int minWords, int maxWords)
    {
        // The count is drawn from minWords to maxWords inclusive, e.g. (3, 12) gives 3 + pick(10);
        // every caller passes minWords of at least 1, so words[0] exists for the capital below.
        const int n = minWords + pick(maxWords - minWords + 1);
        QStringList words;
        for (int i = 0; i < n; ++i)
            words.append(word());
        words[0][0] = words[0][0].toUpper();
        return words.join(QLatin1Char(' '));
    }

    QString date()
    {
        // Years 2022 to 2025, months 01 to 12, days only 01 to 28, so every generated date exists
        // in every month.
        return QStringLiteral("%1-%2-%3")
            .arg(2022 + pick(4))
            .arg(1 + pick(12), 2, 10, QLatin1Char('0'))
            .arg(1 + pick(28), 2, 10, QLatin1Char('0'));
    }

    // Whole part 0 to 1999 and two-digit cents, e.g. pick values 37 and 5 give "37.05".
    QString amount() { return QStringLiteral("%1.%2").arg(pick(2000)).arg(pick(100), 2, 10, QLatin1Char('0')); }

private:
    QString item()
    {
        static const char *const items[] = {"Coffee", "Sandwich", "USB-C cable", "Adapter", "Notebook A5",
                                            "Train ticket", "Hotel night", "Parking", "Monitor arm", "Keyboard",
                                            "Subscription monthly", "Shipping", "Service fee", "Lunch menu"};
        return QString::fromLatin1(items[pick(int(std::size(items)))]);
    }

    // kind is the index into shotText's kinds list: 0 browser through 5 document, and 6 (settings)
    // takes the default branch.
    QString line(int kind, int index)
    {
        switch (kind) {
        case 0: // browser
            if (index == 0)
                return QStringLiteral("File  Edit  View  History  Bookmarks  Window  Help");
            if (index == 1)
                return QStringLiteral("https://www.%1.com/%2/%3").arg(word(), word()).arg(pick(99999));
            return sentence(3, 12);
        case 1: { // code
            static const char *const code[] = {
                "const auto %1 = %2(%3);", "if (%1 == nullptr) return %2;", "for (int i = 0; i < %1.size(); ++i) {",
                "return %1.%2();", "}", "// TODO: %1 %2 %3", "void %1::%2(const %3 &value)",
                "#include <%1.h>", "%1->%2(%3, %4);", "throw std::runtime_error(\"%1 %2\");",
                "let %1 = await %2.%3();", "def %1(self, %2):"};
            QString text = QString::fromLatin1(code[pick(int(std::size(code)))]);
            // Each arg call fills the lowest-numbered placeholder left; the loop ends because no
            // generated word contains a percent sign.
            while (text.contains(QLatin1Char('%')))
                text = text.arg(word());
            // The 1-based line number in front mimics an editor's gutter.
            return QStringLiteral("%1  ").arg(index + 1) + text;
        }
        case 2: // chat
            // Every third line, starting with the first, is a sender and time heading; the rest
            // are messages.
            if (index % 3 == 0) {
                static const char *const people[] = {"Alice", "Bob", "Chen Wei", "Dana", "Emeka",
                                                                   "Fatima"};
                return QStringLiteral("%1  %2:%3 %4")
                    .arg(QString::fromLatin1(people[pick(int(std::size(people)))]))
                    .arg(1 + pick(12))
                    .arg(pick(60), 2, 10, QLatin1Char('0'))
                    .arg(pick(2) ? QStringLiteral("AM") : QStringLiteral("PM"));
            }
            return sentence(2, 14);
        case 3: // receipt
            // The tests run in order, so the first match wins: index 35 (divisible by 5 and 7)
            // becomes a Subtotal, 22 and 33 a Total, 14 and 28 a VAT line; 0, 1 and 2 are always
            // the invoice, date and customer lines.
            if (index == 0)
                return QStringLiteral("Invoice #INV-%1-%2").arg(2020 + pick(6)).arg(pick(9999), 4, 10, QLatin1Char('0'));
            if (index == 1)
                return QStringLiteral("Date: ") + date();
            if (index == 2)
                return QStringLiteral("Customer no. %1  Order %2").arg(pick(99999)).arg(pick(999999));
            if (index % 5 == 0)
                return QStringLiteral("Subtotal  %1 EUR").arg(amount());
            if (index % 11 == 0)
                return QStringLiteral("Total  %1 EUR  Payment: card").arg(amount());
            if (index % 7 == 0)
                return QStringLiteral("VAT 19%  %1").arg(amount());
            return QStringLiteral("%1 x %2  %3").arg(1 + pick(5)).arg(item(), amount());
        case 4: // terminal
            // Lines cycle in fours: a shell prompt, a timestamped log line, then two
            // compiler-style file:line messages.
            if (index % 4 == 0)
                return QStringLiteral("user@host:~/src/%1$ git %2 %3").arg(word(), word(), word());
            if (index % 4 == 1)
                return QStringLiteral("[%1 %2:%3] %4").arg(date()).arg(pick(24)).arg(pick(60)).arg(sentence(2, 6));
            return QStringLiteral("%1 %2/%3.cpp:%4 %5").arg(word(), word(), word()).arg(pick(900)).arg(sentence(1, 5));
        case 5: // document
            if (index == 0)
                return QStringLiteral("%1 %2 — %3").arg(word(), word(), date());
            return sentence(6, 16);
        default: // settings
            if (index % 6 == 0)
                return QStringLiteral("Cancel    OK");
            return sentence(1, 5);
        }
    }

    std::mt19937_64 m_random;
};

// n alone fixes the date, name, path, app, capture type and whether tags are added; the generator
// supplies the sizes and the second tag, so the same seed and order give the same library.
Shot syntheticShot(int n, TextGenerator &text)
{
    static const char *const apps[] = {"Safari", "Firefox", "Code", "Slack", "Terminal",
                                                     "LibreOffice Writer", "Mail", ""};
    static const char *const types[] = {"selection", "window", "display", ""};
    Shot s;
    // Two years of captures, not in insertion order.
    s.date = 1672531200.0 + double((quint64(n) * 2654435761u) % 63072000u) + 0.25;
    s.added = s.date + 30;
    const QDateTime when = dateTimeOf(s.date).toUTC();
    // The "(n)" suffix makes every name, and so every path, distinct even when two shots fall on
    // the same second.
    s.name = when.toString(QStringLiteral("'Screenshot 'yyyy-MM-dd' at 'HH.mm.ss")) + QStringLiteral(" (%1).png").arg(n);
    s.path = QStringLiteral("/home/user/Pictures/Screenshots/") + s.name;
    s.bytes = 80000 + text.pick(4000000);
    s.width = 1440 + text.pick(1200);
    s.height = 900 + text.pick(700);
    // Apps and capture types cycle with n; the empty last entries give shots with no app, and
    // those get no bundle identifier below.
    s.appName = QString::fromLatin1(apps[size_t(n) % std::size(apps)]);
    s.captureType = QString::fromLatin1(types[size_t(n) % std::size(types)]);
    // Every ninth shot carries "work" and one drawn word as tags.
    if (n % 9 == 0)
        s.tags = {QStringLiteral("work"), text.word()};
    s.bundleID = s.appName.isEmpty() ? QString() : QStringLiteral("org.example.") + s.appName.toLower();
    return s;
}

struct Counts {
    qint64 shots = 0;
    qint64 recognised = 0;
};

// Zero counts mean the catalogue must be rebuilt: they come back for a missing file, a file that
// cannot be opened read-only, or a failed query; total() sums the true comparisons, giving the
// number of shots with text.
Counts countsOf(const QString &path)
{
    Counts counts;
    if (!QFile::exists(path))
        return counts;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*), total(ocrDone = 1) FROM shots", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW) {
            counts.shots = sqlite3_column_int64(stmt, 0);
            counts.recognised = sqlite3_column_int64(stmt, 1);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return counts;
}

void removeCatalogue()
{
    // The -wal and -shm files go with the database, so no journal of the old catalogue is left
    // beside the new one.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(cataloguePath() + QString::fromLatin1(suffix));
}

// Scan indexing: one insert per file, each its own transaction with its text entry.
void insertAll(Database &db)
{
    // A fixed seed makes every rebuilt catalogue identical; recogniseAll uses a different one, so
    // text and metadata come from separate streams.
    TextGenerator text(1);
    for (int n = 0; n < kShots; ++n) {
        if (db.insert(syntheticShot(n, text)) == 0)
            std::fprintf(stderr, "insert %d failed\n", n);
    }
}

// The text pipeline: store each shot's recognised text and reindex it.
void recogniseAll(Database &db)
{
    TextGenerator text(2);
    // Right after insertAll every shot is pending, so this covers all kShots of them.
    for (const Shot &s : db.pendingOCR(kShots))
        db.setOCR(s.id, text.shotText(), {});
}

std::unique_ptr<Database> openCatalogue()
{
    LumbrixError error;
    auto db = Database::open(cataloguePath(), &error);
    if (!db)
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
    return db;
}

// The build happens before any timed loop starts, so a missing or incomplete catalogue costs the
// first benchmark that needs it nothing in its measurement.
void ensureCatalogue()
{
    const Counts counts = countsOf(cataloguePath());
    if (counts.shots == kShots && counts.recognised == kShots)
        return;
    std::fprintf(stderr, "Building the catalogue of %d shots in %s ...\n", kShots, qPrintable(benchDir()));
    removeCatalogue();
    auto db = openCatalogue();
    insertAll(*db);
    recogniseAll(*db);
}

// Each iteration starts from no file at all, so the time covers creating the schema and all kShots
// inserts; it leaves a catalogue without text, which the next benchmark can take as it is.
void BM_InsertAsScan(benchmark::State &state)
{
    for (auto _ : state) {
        removeCatalogue();
        auto db = openCatalogue();
        insertAll(*db);
    }
    // Items per second in the report are then shots indexed per second.
    state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_InsertAsScan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SetRecognisedText(benchmark::State &state)
{
    for (auto _ : state) {
        // Only recogniseAll is timed: a catalogue that is incomplete or already has text, e.g. one
        // kept from an earlier full run, is first rebuilt without text, untimed.
        state.PauseTiming();
        const Counts counts = countsOf(cataloguePath());
        if (counts.shots != kShots || counts.recognised != 0) {
            removeCatalogue();
            auto fresh = openCatalogue();
            insertAll(*fresh);
        }
        // The rebuilding connection has been closed at the end of the block before this one opens.
        auto db = openCatalogue();
        state.ResumeTiming();
        recogniseAll(*db);
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_SetRecognisedText)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AllShots(benchmark::State &state)
{
    ensureCatalogue();
    auto db = openCatalogue();
    // The first load of a process pays for fresh memory pages; the program
    // reloads many times, so the loop measures the loads after it.
    QElapsedTimer first;
    first.start();
    db->allShots();
    // The first load is reported on its own counter, outside the five measured iterations.
    state.counters["first_ms"] = double(first.elapsed());
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<Shot> shots = db->allShots();
        rows = shots.size();
        // Keeps the loaded list observable so the load cannot be optimised away.
        benchmark::DoNotOptimize(shots.constData());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_AllShots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Sqlite3Command_AllShots(benchmark::State &state)
{
    ensureCatalogue();
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("the sqlite3 command is not installed");
        return;
    }
    auto select = [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        // Output goes to the null device, so the command's cost is querying and formatting, not a
        // terminal or pipe.
        process.start(sqlite3, {cataloguePath(), QString::fromLatin1(kAllShotsSql)});
        process.waitForFinished(-1);
        return process.exitCode() == 0;
    };
    select(); // the same warm file cache as the loads measured above
    for (auto _ : state) {
        if (!select())
            state.SkipWithError("the sqlite3 command failed");
    }
}
BENCHMARK(BM_Sqlite3Command_AllShots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SearchIDs_TwoWordPrefix(benchmark::State &state)
{
    ensureCatalogue();
    auto db = openCatalogue();
    qsizetype found = 0;
    for (auto _ : state)
        found = db->searchIDs(QString::fromLatin1(kTwoWordQuery))->size();
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_SearchIDs_TwoWordPrefix)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchSnippets_TwoWordPrefix(benchmark::State &state)
{
    ensureCatalogue();
    auto db = openCatalogue();
    qsizetype found = 0;
    for (auto _ : state)
        found = db->searchSnippets(QString::fromLatin1(kTwoWordQuery)).size();
    state.counters["snippets"] = double(found);
}
BENCHMARK(BM_SearchSnippets_TwoWordPrefix)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration so that the ratio to the
// sqlite3 command can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Runs that failed or were skipped are not stored, so time() reports 0 for them and
            // main prints no ratio.
            if (run.iterations > 0 && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    // Real time per iteration in the benchmark's unit; 0 when it did not run.
    double time(const std::string &benchmark) const
    {
        for (const auto &[name, value] : times) {
            // Reported names carry suffixes such as "BM_AllShots/iterations:5/real_time", so a
            // prefix match on the name plus a slash finds the run.
            if (name.rfind(benchmark + "/", 0) == 0)
                return value;
        }
        return 0;
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both benchmarks report in milliseconds, so the quotient is a plain ratio; it is printed only
    // when both ran.
    const double ours = reporter.time("BM_AllShots");
    const double theirs = reporter.time("BM_Sqlite3Command_AllShots");
    if (ours > 0 && theirs > 0)
        std::printf("allShots() / sqlite3 command selecting the same rows: %.2f (target <= 1.5)\n", ours / theirs);
    // This benchmark's unit is also milliseconds, so its per-iteration time prints directly as ms.
    const double search = reporter.time("BM_SearchIDs_TwoWordPrefix");
    if (search > 0)
        std::printf("searchIDs(\"%s\"): %.2f ms (target < 10 ms)\n", kTwoWordQuery, search);
    benchmark::Shutdown();
    return 0;
}
