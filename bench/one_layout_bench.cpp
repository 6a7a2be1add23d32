// Find Duplicates over libraries of one layout (dark terminals, document
// pages, chats, near-blank pages), every text read: for each kind, the time
// from the menu command (its store flag) to the sheet showing its list, at
// the first opening and again after a restart (a new process over the same
// catalogue and data folder), with the longest stall of the main thread
// meanwhile and the peak memory of the process that opened the sheet.
//
//   one_layout_bench [--kinds terminal,document,chat,nearBlank] [--shots N] [--library DIR] [--timeout S] [--read N]
//
// --library keeps the drawn libraries in DIR (default $LUMBRIX_BENCH_DIR/one-layout,
// or ./one-layout-library) and reuses the files a run finds there; --timeout
// gives up on an opening after S seconds; --read N reads N shots of each kind
// with the text recogniser and says how close the drawn text, which the
// catalogue is given, is to what the recogniser reads.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/ocr.h"
#include "core/perceptual.h"
#include "maintenance/duplicates_sheet.h"
#include "platform/process_start.h"
#include "platform/symbols.h"
#include "store/store.h"

#include "one_layout_library.h"
#include "sheet_opening.h"
#include "stall_meter.h"

namespace {

using one_layout::Kind;

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

long peakMemoryKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A catalogue of `made`, every file hashed (on all cores) and its text read.
// The hashes, in the order of `made`.
QList<qint64> buildCatalogue(const QString &path, const QList<one_layout::Made> &made)
{
    const QList<qint64> hashes = QtConcurrent::blockingMapped<QList<qint64>>(
        made, [](const one_layout::Made &file) { return perceptual::hash(file.path); });
    LumbrixError error;
    auto db = Database::open(path, &error);
    if (!db) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(1);
    }
    const TimeStamp newest = nowTimeStamp();
    db->transaction([&] {
        for (qsizetype i = 0; i < made.size(); ++i) {
            const QFileInfo file(made[i].path);
            Shot shot;
            shot.path = file.absoluteFilePath();
            shot.name = file.fileName();
            // A shot every ten minutes, the first newest.
            shot.date = newest - double(i) * 600.0;
            shot.added = shot.date;
            shot.bytes = file.size();
            const qint64 id = db->insert(shot);
            db->setHash(id, hashes[i]);
            db->setOCR(id, made[i].text, {});
            db->setCodes(id, {});
        }
        return true;
    });
    return hashes;
}

// The largest chain of near hashes, as the grouping finds its candidates.
qsizetype largestChain(const QList<qint64> &hashes)
{
    QList<Shot> shots;
    for (qsizetype i = 0; i < hashes.size(); ++i) {
        Shot shot;
        shot.id = i + 1;
        shot.phash = hashes[i];
        shots << shot;
    }
    qsizetype largest = 0;
    for (const QList<qsizetype> &chain : perceptual::nearComponents(shots, 6))
        largest = std::max(largest, chain.size());
    return largest;
}

QSet<QString> wordsOf(const QString &text)
{
    static const QRegularExpression nonWord(QStringLiteral("[^\\w]+"));
    const QStringList words = text.toLower().split(nonWord, Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}

// How much of the drawn words the recogniser reads, over `sample` shots
// spread over the library.
void compareReadings(const QList<one_layout::Made> &made, int sample)
{
    QList<one_layout::Made> picked;
    for (int i = 0; i < sample && !made.isEmpty(); ++i)
        picked << made[qsizetype(i) * made.size() / sample];
    const QList<QString> read = QtConcurrent::blockingMapped<QList<QString>>(
        picked, [](const one_layout::Made &file) { return ocr::recognizeFile(file.path).text; });
    for (qsizetype i = 0; i < picked.size(); ++i) {
        const QSet<QString> drawn = wordsOf(picked[i].text);
        const QSet<QString> seen = wordsOf(read[i]);
        const qsizetype both = QSet<QString>(drawn).intersect(seen).size();
        const qsizetype either = QSet<QString>(drawn).unite(seen).size();
        std::printf("  read %s: %lld drawn words, %lld read, %.0f %% shared\n",
                    qPrintable(QFileInfo(picked[i].path).fileName()), qlonglong(drawn.size()),
                    qlonglong(seen.size()), either == 0 ? 100.0 : 100.0 * double(both) / double(either));
    }
}

// In the process the bench starts for each opening: opens Find Duplicates
// over `catalogue` as the program's window does, and prints one line:
// "shown <ms> <stall ms> <peak kB> <groups> <shots in them>" or
// "timeout <stall ms> <peak kB>".
int openSheet(const QString &catalogue, const QString &home, int timeoutS)
{
    // The icon theme and its fallback, as the program sets them at start.
    symbols::installFallbackTheme(QApplication::palette());
    DefaultsSuite suite(QDir(home).filePath(QStringLiteral("suite.json")));
    Store store(sheet_opening::windowDependencies(catalogue, suite));
    store.reload();

    sheet_opening::SheetWindow program(store);
    sheet_opening::settle(200);

    StallMeter stalls;
    sheet_opening::settle(50);
    stalls.restart();
    QElapsedTimer clock;
    clock.start();
    store.setShowDuplicates(true);
    auto *sheet = qobject_cast<DuplicatesSheet *>(sheet_opening::waitForList(program.sheets, clock, qint64(timeoutS) * 1000));
    const double shown = clock.nsecsElapsed() / 1e6;
    if (!(sheet && sheet->hasList())) {
        std::printf("timeout %.1f %ld\n", stalls.longestMs(), peakMemoryKb());
        std::fflush(stdout);
        // The grouping goes on on its workers: nothing waits for it.
        std::_Exit(0);
    }
    qsizetype grouped = 0;
    for (const QList<Shot> &group : sheet->model()->groups())
        grouped += group.size();
    std::printf("shown %.1f %.1f %ld %lld %lld\n", shown, stalls.longestMs(), peakMemoryKb(),
                qlonglong(sheet->model()->groups().size()), qlonglong(grouped));
    std::fflush(stdout);
    sheet->reject();
    // What the grouping writes after the list is shown has time to land, as
    // it has in a program that runs on after the sheet.
    sheet_opening::settle(500);
    return 0;
}

struct Opening {
    QString shown;
    QString stall = QStringLiteral("-");
    QString memory = QStringLiteral("-");
    QString groups = QStringLiteral("-");
};

// Opens the sheet in a new process over `catalogue` and `home`.
Opening openInNewProcess(const QString &catalogue, const QString &home, int timeoutS)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--open"), catalogue, QStringLiteral("--home"), home, QStringLiteral("--timeout"),
                   QString::number(timeoutS)});
    Opening opening;
    opening.shown = QStringLiteral("not done after %1 s").arg(timeoutS);
    // The process gives up by itself; this is for one that cannot.
    if (!process.waitForFinished((timeoutS + 120) * 1000)) {
        process.kill();
        process.waitForFinished();
        opening.shown += QStringLiteral(" (killed)");
        return opening;
    }
    const QStringList result = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n').last().split(' ');
    if (result.value(0) == QStringLiteral("shown") && result.size() == 6) {
        opening.shown = QStringLiteral("%1 ms").arg(result[1]);
        opening.stall = QStringLiteral("%1 ms").arg(result[2]);
        opening.memory = QStringLiteral("%1 MB").arg(result[3].toLong() / 1024);
        opening.groups = QStringLiteral("%1 (%2 shots)").arg(result[4], result[5]);
    } else if (result.value(0) == QStringLiteral("timeout") && result.size() == 3) {
        opening.stall = QStringLiteral("%1 ms").arg(result[1]);
        opening.memory = QStringLiteral("%1 MB").arg(result[2].toLong() / 1024);
    } else {
        opening.shown = QStringLiteral("failed (exit %1)").arg(process.exitCode());
    }
    return opening;
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the program's window has it.
    process_start::prepare();
    process_start::heapOnHugePages(argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The opening's process has its folders set before the application reads them.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--home") == 0)
            sheet_opening::keepInside(QString::fromLocal8Bit(argv[i + 1]));
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QString defaultLibrary = qEnvironmentVariableIsEmpty("LUMBRIX_BENCH_DIR")
        ? QStringLiteral("one-layout-library")
        : QDir(qEnvironmentVariable("LUMBRIX_BENCH_DIR")).filePath(QStringLiteral("one-layout"));
    parser.addOptions({{"kinds", "kinds of library, comma-separated", "list", "terminal,document,chat,nearBlank"},
                       {"shots", "shots in each library", "n", "2000"},
                       {"library", "folder the libraries are drawn into and reused from", "dir", defaultLibrary},
                       {"timeout", "seconds an opening may take", "s", "600"},
                       {"read", "shots of each kind read by the text recogniser", "n", "0"},
                       {"seed", "seed of the drawn libraries", "n", "1"}});
    QCommandLineOption open(QStringLiteral("open"), QStringLiteral("opens the sheet over this catalogue"),
                            QStringLiteral("file"));
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("the opening's data folder"),
                            QStringLiteral("dir"));
    open.setFlags(QCommandLineOption::HiddenFromHelp);
    home.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(open);
    parser.addOption(home);
    parser.addHelpOption();
    parser.process(app);
    const int timeoutS = std::max(1, parser.value("timeout").toInt());
    if (parser.isSet(open))
        return openSheet(parser.value(open), parser.value(home), timeoutS);

    QList<Kind> kinds;
    for (const QString &name : parser.value("kinds").split(',', Qt::SkipEmptyParts)) {
        const auto kind = one_layout::kindNamed(name.trimmed());
        if (!kind) {
            std::fprintf(stderr, "no kind of library named %s\n", qPrintable(name));
            return 2;
        }
        kinds << *kind;
    }
    const int shots = std::max(1, parser.value("shots").toInt());
    const quint32 seed = parser.value("seed").toUInt();
    std::printf("Lumbrix Find Duplicates over libraries of one layout: %d shots each, every text read, "
                "openings given %d s; %d cores, load %s\n",
                shots, timeoutS, QThread::idealThreadCount(), qPrintable(loadAverage()));
    for (const Kind kind : kinds) {
        const QString folder = QDir(parser.value("library")).absoluteFilePath(one_layout::nameOf(kind));
        const qsizetype before = QDir(folder).entryList(QDir::Files).size();
        QElapsedTimer clock;
        clock.start();
        const QList<one_layout::Made> made = one_layout::make(kind, shots, folder, seed);
        const double drawnS = clock.elapsed() / 1000.0;
        const qsizetype drawn = std::max<qsizetype>(0, QDir(folder).entryList(QDir::Files).size() - before);

        QTemporaryDir data;
        const QString catalogue = data.filePath(QStringLiteral("lumbrix.sqlite"));
        clock.start();
        const QList<qint64> hashes = buildCatalogue(catalogue, made);
        const double cataloguedS = clock.elapsed() / 1000.0;
        std::printf("\n%s: %d shots, %d of them true copies, in %s\n", qPrintable(one_layout::nameOf(kind)), shots,
                    one_layout::trueCopies(shots), qPrintable(folder));
        std::printf("  drawn in %.1f s (%lld files new), hashed and catalogued in %.1f s; largest chain of near "
                    "hashes (6 bits): %lld of %d\n",
                    drawnS, qlonglong(drawn), cataloguedS, qlonglong(largestChain(hashes)), shots);
        if (parser.value("read").toInt() > 0)
            compareReadings(made, parser.value("read").toInt());
        std::fflush(stdout);

        const Opening first = openInNewProcess(catalogue, data.path(), timeoutS);
        const Opening restarted = openInNewProcess(catalogue, data.path(), timeoutS);
        std::printf("  %-16s %-28s %-16s %-12s %s\n", "opening", "list shown after", "longest stall", "peak memory",
                    "groups");
        for (const auto &[title, opening] : {std::pair{"first", &first}, std::pair{"after a restart", &restarted}})
            std::printf("  %-16s %-28s %-16s %-12s %s\n", title, qPrintable(opening->shown),
                        qPrintable(opening->stall), qPrintable(opening->memory), qPrintable(opening->groups));
        std::fflush(stdout);
    }
    return 0;
}
