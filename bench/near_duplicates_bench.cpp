// The near-duplicate groups over a mix of real-looking pages, each read by
// the recogniser: receipts, invoices, boarding passes, tickets, chats,
// terminals, forms, dashboards, documentation and settings pages, each with a
// clock in its corner and the copies a library gathers (re-encoded at quality
// 75, resized to 75 to 90 %, cropped by 3 to 6 pixels off one edge, taken a
// minute later with another time over the clock), and beside them shots of
// the same layouts that differ (another number, seat, name, message, output,
// figure or colour). Prints how many copies are offered with their original,
// every group that offers two different shots, and the time the grouping
// took once every text was read.
//
//   near_duplicates_bench [--keep DIR]
//
// --keep writes the pictures into DIR (and reads them from there when they
// are there already), so that their readings can be looked at.
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "../tests/support/look_alike_shots.h"
#include "core/look_alike.h"
#include "core/ocr.h"
#include "core/perceptual.h"
#include "core/text_likeness.h"
#include "maintenance/near_duplicate_groups.h"

namespace {

using namespace testing_support::shots;

struct Entry {
    QString name;
    QImage picture;
    // The shot this one is a copy of, or its own name.
    QString shot;
    bool copy = false;
};

// Originals, each beside a shot of its layout that differs.
struct Pair {
    QString kind;
    QImage original;
    QImage other;
};

QList<Pair> pairs()
{
    const QStringList prompt = {"alice@laptop:~/src$ git status", "On branch main",
                                "nothing to commit, working tree clean", "alice@laptop:~/src$ "};
    const QStringList otherPrompt = {"alice@laptop:~/src$ git status", "On branch release",
                                     "Changes not staged for commit:", "  modified:   src/app.cpp",
                                     "alice@laptop:~/src$ "};
    return {
        {"receipt", receipt("10423", "2026-12-01", "09:41", "16.20"), receipt("10587", "2026-12-03", "17:08", "19.40")},
        {"receipt, another total", receipt("10611", "2026-12-04", "08:15", "13.70"),
         receipt("10611", "2026-12-04", "08:15", "21.90")},
        {"invoice", invoicePage("INV-2026-0412", "2026-12-01", "1,346.70"),
         invoicePage("INV-2026-0587", "2026-12-03", "1,512.30")},
        {"boarding pass", boardingPass("14A", "B22"), boardingPass("27C", "B22")},
        {"boarding pass, another gate", boardingPass("9F", "A4"), boardingPass("9F", "C17")},
        {"ticket", ticket("18 Dec 2026", "C", "42"), ticket("18 Dec 2026", "E", "17")},
        {"ticket, another date", ticket("19 Dec 2026", "B", "11"), ticket("23 Dec 2026", "B", "11")},
        {"chat", chat("Are you coming to lunch today?"), chat("The build on main is green again")},
        {"chat thread", chatThread(), chat("See you at the station at six")},
        {"terminal", terminal(prompt, true), terminal(otherPrompt, true)},
        {"terminal, light", terminal(session, false), terminal(header, false)},
        {"form", form({"Alice Martin", "alice@example.org", "Acme", "Please call me back"}),
         form({"Bob Chen", "bob@example.com", "Initech", "Send me the price list"})},
        {"dashboard", dashboard("1,204", "37 min", "3,915"), dashboard("1,204", "41 min", "3,915")},
        {"notification", notification("Anna Berg", "Are you coming to lunch today?"),
         notification("Ben Okafor", "The slides are in the shared folder")},
        {"documentation", docsPage(), page("Carrier posts record quarter as travel rebounds", carrier, false)},
        {"settings", settingsWindow(), settingsWindow().mirrored(true, false)},
        {"banner", banner("Quarterly results are in", QColor(0x1565c0)),
         banner("Quarterly results are in", QColor(0xdc143c))},
    };
}

QList<Entry> mix()
{
    QList<Entry> entries;
    int n = 0;
    for (const Pair &pair : pairs()) {
        const QString base = pair.kind;
        const QImage original = withClock(pair.original, "14:05");
        entries.append({base + ".png", original, base});
        const double scale = 0.75 + 0.05 * (n % 4);
        const int crop = 3 + n % 4;
        const int edge = n % 4;
        entries.append({base + " re-encoded.jpg", jpegCopy(original, 75), base, true});
        entries.append({QStringLiteral("%1 at %2%.png").arg(base).arg(qRound(scale * 100)),
                        resizedCopy(original, scale), base, true});
        entries.append({QStringLiteral("%1 cropped %2.png").arg(base).arg(crop),
                        croppedCopy(original, edge == 0 ? crop : 0, edge == 1 ? crop : 0, edge == 2 ? crop : 0,
                                    edge == 3 ? crop : 0),
                        base, true});
        entries.append({base + " later.png", withClock(original, "14:17"), base, true});
        entries.append({base + " other.png", withClock(pair.other, "14:05"), base + " other"});
        ++n;
    }
    // Copies the same to the pixel.
    entries.append({"receipt again.png", entries.first().picture, "receipt", true});
    return entries;
}

// What the grouping weighs for a pair: the hashes' distance, the texts and
// the pictures.
void explain(const Shot &a, const Shot &b)
{
    const QStringList x = text_likeness::words(a.ocr);
    const QStringList y = text_likeness::words(b.ocr);
    QImageReader first(a.path);
    QImageReader second(b.path);
    std::printf("    %s ~ %s: %d bits, other text %d, other numbers %d, alike %d, differing tiles %d\n",
                qPrintable(a.name), qPrintable(b.name), perceptual::distance(a.phash, b.phash),
                text_likeness::otherWords(x, y), text_likeness::otherNumbers(x, y),
                look_alike::alike(look_alike::detail(a.path), look_alike::detail(b.path)),
                look_alike::differingTiles(first.read(), second.read()));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"keep", "keep the pictures in DIR", "DIR"});
    parser.addOption({"explain", "say what each missed copy and each wrong group was judged by"});
    parser.process(app);
    QTemporaryDir temporary;
    const QString folder = parser.isSet("keep") ? parser.value("keep") : temporary.path();
    QDir().mkpath(folder);

    const QList<Entry> entries = mix();
    QList<Shot> shots;
    qint64 id = 0;
    for (const Entry &entry : entries) {
        Shot shot;
        shot.id = ++id;
        shot.name = entry.name;
        shot.path = QDir(folder).filePath(entry.name);
        // Newest first, copies after their originals as often as before them.
        shot.date = 1765000000.0 - double((id * 7919) % entries.size()) * 60.0;
        if (!QFileInfo::exists(shot.path) && !entry.picture.save(shot.path, nullptr, entry.name.endsWith(".jpg") ? 75 : -1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(shot.path));
            return 1;
        }
        shot.phash = perceptual::hash(shot.path);
        shot.ocrDone = true;
        shots.append(shot);
    }
    std::sort(shots.begin(), shots.end(), [](const Shot &a, const Shot &b) { return a.date > b.date; });
    QElapsedTimer reading;
    reading.start();
    QList<QFuture<ocr::Recognition>> readings;
    for (const Shot &shot : std::as_const(shots))
        readings.append(ocr::recognize(shot.path));
    for (qsizetype i = 0; i < shots.size(); ++i)
        shots[i].ocr = readings[i].result().text;
    std::printf("Lumbrix near-duplicate mix: %lld shots read in %.1f s\n", qlonglong(shots.size()),
                double(reading.elapsed()) / 1000.0);

    QHash<qint64, QString> shotOf;
    QHash<QString, qint64> originalID;
    QHash<qint64, bool> isCopy;
    for (const Shot &shot : std::as_const(shots)) {
        const Entry &entry = entries[shot.id - 1];
        shotOf.insert(shot.id, entry.shot);
        isCopy.insert(shot.id, entry.copy);
        if (!entry.copy && entry.shot + ".png" == entry.name)
            originalID.insert(entry.shot, shot.id);
    }
    NearDuplicateGroups memo;
    QElapsedTimer grouping;
    grouping.start();
    const auto groups = memo.of(shots);
    const double groupingMs = double(grouping.nsecsElapsed()) / 1e6;

    QHash<qint64, qsizetype> groupOf;
    for (qsizetype g = 0; g < groups->size(); ++g) {
        for (const Shot &shot : groups->at(g))
            groupOf.insert(shot.id, g);
    }
    int copies = 0;
    int offered = 0;
    for (const Shot &shot : std::as_const(shots)) {
        if (!isCopy.value(shot.id))
            continue;
        ++copies;
        const qint64 original = originalID.value(shotOf.value(shot.id));
        const bool with = groupOf.contains(shot.id) && groupOf.value(shot.id, -1) == groupOf.value(original, -2);
        offered += with;
        if (!with) {
            std::printf("  missed: %s\n", qPrintable(shot.name));
            if (parser.isSet("explain")) {
                for (const Shot &other : std::as_const(shots)) {
                    if (other.id == original)
                        explain(other, shot);
                }
            }
        }
    }
    int falseGroups = 0;
    for (const QList<Shot> &group : *groups) {
        QSet<QString> distinct;
        for (const Shot &shot : group)
            distinct.insert(shotOf.value(shot.id));
        if (distinct.size() > 1) {
            ++falseGroups;
            QStringList names;
            for (const Shot &shot : group)
                names.append(shot.name);
            std::printf("  offered together: %s\n", qPrintable(names.join(" | ")));
            for (qsizetype i = 0; parser.isSet("explain") && i < group.size(); ++i) {
                for (qsizetype j = i + 1; j < group.size(); ++j) {
                    if (shotOf.value(group[i].id) != shotOf.value(group[j].id))
                        explain(group[i], group[j]);
                }
            }
        }
    }
    std::printf("copies offered with their original: %d of %d (%.1f %%)\n", offered, copies,
                100.0 * offered / std::max(1, copies));
    std::printf("groups offering different shots:    %d\n", falseGroups);
    std::printf("grouping with every text read:      %.1f ms (%lld groups)\n", groupingMs,
                qlonglong(groups->size()));
    return 0;
}
