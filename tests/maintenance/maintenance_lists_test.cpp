// What the maintenance sheets list: cleanup suggestions, purge matches, shrink
// candidates and the near duplicates to throw away, as tables of cases.
#include <gtest/gtest.h>

#include "core/ocr.h"
#include "core/perceptual.h"
#include "core/text_likeness.h"
#include "maintenance/maintenance_lists.h"
#include "maintenance/near_duplicate_groups.h"
#include "support/look_alike_shots.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"

using namespace maintenance_lists;

namespace {

constexpr TimeStamp now = 1741953600;
constexpr TimeStamp day = 86400;

struct ShotSpec {
    qint64 id;
    TimeStamp age = 0;  // seconds before now
    bool filed = true;
    bool favorite = false;
    bool ocrDone = false;
    QString ocr = {};
    qint64 bytes = 500000;
    qint64 phash = 0;
    QStringList barcodes = {};
    QStringList sensitive = {};
    QString name = {};
};

Shot make(const ShotSpec &spec)
{
    Shot shot;
    shot.id = spec.id;
    shot.name = spec.name.isEmpty() ? QStringLiteral("shot %1.png").arg(spec.id) : spec.name;
    shot.path = QStringLiteral("/library/") + shot.name;
    shot.date = now - spec.age;
    shot.filed = spec.filed;
    shot.favorite = spec.favorite;
    shot.ocrDone = spec.ocrDone;
    shot.ocr = spec.ocr;
    shot.bytes = spec.bytes;
    shot.phash = spec.phash;
    shot.barcodes = spec.barcodes;
    shot.sensitive = spec.sensitive;
    return shot;
}

QList<Shot> make(std::initializer_list<ShotSpec> specs)
{
    QList<Shot> shots;
    for (const ShotSpec &spec : specs)
        shots.append(make(spec));
    return shots;
}

QList<qint64> ids(const QList<Shot> &shots)
{
    QList<qint64> result;
    for (const Shot &shot : shots)
        result.append(shot.id);
    return result;
}

using Reasons = QList<std::pair<qint64, QString>>;

Reasons suggestions(const QList<Shot> &shots)
{
    Reasons result;
    for (const CleanupCandidate &candidate :
         cleanupCandidates(shots, perceptual::groups(shots, nearDuplicateTolerance), now))
        result.append({candidate.shot.id, candidate.reason});
    return result;
}

const QString nearDup = QStringLiteral("Near duplicate");
const QString oldInbox = QStringLiteral("Old Inbox item");
const QString lowInfo = QStringLiteral("Low-information capture");
constexpr qint64 hashA = 0x0f0f0f0f0f0f0f0fLL;

} // namespace

TEST(CleanupCandidatesTest, Table)
{
    // A small capture without text, done reading, eight days old, unfiled.
    const ShotSpec smallCapture{1, 8 * day, false, false, true, QString(), 99999};
    struct Row {
        const char *name;
        QList<Shot> shots;
        Reasons expected;
    };
    const Row rows[] = {
        {"nothing holds", make({{1, day}, {2, 2 * day}}), {}},
        {"the newest of a group is never listed; the others are, newest first in catalogue order",
         make({{1, 0, true, false, false, {}, 500000, hashA},
               {2, 10, true, false, false, {}, 500000, hashA ^ 1},
               {3, 20, true, false, false, {}, 500000, hashA ^ 3}}),
         {{2, nearDup}, {3, nearDup}}},
        {"a favourite in a group is not listed",
         make({{1, 0, true, false, false, {}, 500000, hashA}, {2, 10, true, true, false, {}, 500000, hashA}}), {}},
        {"unhashed shots are never near duplicates", make({{1, 0}, {2, 10}}), {}},
        {"exactly 30 days in the Inbox is not old; a second more is",
         make({{1, 30 * day, false}, {2, 30 * day + 1, false}}), {{2, oldInbox}}},
        {"a filed shot is never an old Inbox item", make({{1, 300 * day, true}}), {}},
        {"a favourite is never an old Inbox item", make({{1, 300 * day, false, true}}), {}},
        {"99,999 bytes is small", make({smallCapture}), {{1, lowInfo}}},
        {"100,000 bytes is not", make({{1, 8 * day, true, false, true, QString(), 100000}}), {}},
        {"100,000 bytes, old and unfiled: only the other rule", make({{1, 31 * day, false, false, true, QString(), 100000}}),
         {{1, oldInbox}}},
        {"a text of one space is text", make({{1, 8 * day, true, false, true, QStringLiteral(" "), 10}}), {}},
        {"recognition not run", make({{1, 8 * day, true, false, false, QString(), 10}}), {}},
        {"exactly 7 days is not older", make({{1, 7 * day, true, false, true, QString(), 10}}), {}},
        {"7 days and a second is", make({{1, 7 * day + 1, true, false, true, QString(), 10}}), {{1, lowInfo}}},
        {"a code without text is not lowInfo information",
         make({{1, 8 * day, true, false, true, QString(), 10, 0, {QStringLiteral("https://example.org")}}}), {}},
        {"a sensitive kind without text is not lowInfo information",
         make({{1, 8 * day, true, false, true, QString(), 10, 0, {}, {QStringLiteral("Password")}}}), {}},
        {"a favourite is never lowInfo information", make({{1, 8 * day, true, true, true, QString(), 10}}), {}},
        {"lowInfo information wins over old Inbox", make({{1, 40 * day, false, false, true, QString(), 10}}), {{1, lowInfo}}},
        {"old Inbox wins over near duplicate",
         make({{1, 0, true, false, false, {}, 500000, hashA}, {2, 31 * day, false, false, false, {}, 500000, hashA}}),
         {{2, oldInbox}}},
        {"rows follow the catalogue, not the reasons",
         make({{1, 0, true, false, false, {}, 500000, hashA},
               {2, 8 * day, true, false, true, QString(), 10},
               {3, 10, true, false, false, {}, 500000, hashA},
               {4, 31 * day, false}}),
         {{2, lowInfo}, {3, nearDup}, {4, oldInbox}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(suggestions(row.shots), row.expected) << row.name;
}

TEST(CleanupCandidatesTest, OneShotsReasonAtTheClick)
{
    const Shot favourite = make({1, 300 * day, false, true});
    EXPECT_FALSE(cleanupReason(favourite, true, now));
    const Shot plain = make({2, 10});
    EXPECT_EQ(cleanupReason(plain, true, now), nearDup);
    EXPECT_FALSE(cleanupReason(plain, false, now));
}

TEST(PurgeMatchesTest, Table)
{
    struct Row {
        const char *name;
        QList<Shot> shots;
        int days;
        bool inboxOnly;
        QList<qint64> expected;
    };
    const Row rows[] = {
        {"exactly 90 days is not listed, a second more is", make({{1, 90 * day}, {2, 90 * day + 1}}), 90, false, {2}},
        {"30 days", make({{1, 30 * day}, {2, 30 * day + 1}, {3, 29 * day}}), 30, false, {2}},
        {"6 months are 180 days", make({{1, 180 * day + 1}, {2, 179 * day}}), 180, false, {1}},
        {"1 year is 365 days", make({{1, 365 * day}, {2, 366 * day}}), 365, false, {2}},
        {"favourites never", make({{1, 900 * day, true, true}, {2, 900 * day, false, true}}), 30, false, {}},
        {"filed shots too with the toggle off", make({{1, 100 * day, true}, {2, 100 * day, false}}), 90, false, {1, 2}},
        {"only unfiled ones with it on", make({{1, 100 * day, true}, {2, 100 * day, false}}), 90, true, {2}},
        {"oldest first", make({{1, 100 * day}, {2, 300 * day}, {3, 200 * day}}), 90, false, {2, 3, 1}},
        {"equal dates keep their order", make({{5, 100 * day}, {3, 100 * day}, {4, 200 * day}}), 90, false, {4, 5, 3}},
        {"nothing", QList<Shot>(), 90, false, {}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ids(purgeMatches(row.shots, now, row.days, row.inboxOnly)), row.expected) << row.name;
}

TEST(ShrinkCandidatesTest, Table)
{
    auto named = [](qint64 id, const QString &name, qint64 bytes, bool filed = true) {
        ShotSpec spec{id};
        spec.name = name;
        spec.bytes = bytes;
        spec.filed = filed;
        return make(spec);
    };
    struct Row {
        const char *name;
        QList<Shot> shots;
        bool filedOnly;
        QList<qint64> expected;
    };
    const Row rows[] = {
        {"HEIC in any case is out",
         {named(1, "a.heic", 10), named(2, "b.HEIC", 10), named(3, "c.Heic", 10), named(4, "d.png", 10)}, true, {4}},
        {"PNG, JPEG, other extensions and none are in",
         {named(1, "a.PNG", 40), named(2, "b.jpg", 30), named(3, "c", 20), named(4, "d.heic.png", 10)}, true,
         {1, 2, 3, 4}},
        {"a name ending in heic without the dot is in", {named(1, "shotheic", 10)}, true, {1}},
        {"a dot in a folder's name is no extension", {named(1, "old.heic/shot", 10)}, true, {1}},
        {"a hidden file named .heic is HEIC", {named(1, ".heic", 10), named(2, "x.", 10)}, true, {2}},
        {"only filed shots by default", {named(1, "a.png", 10, false), named(2, "b.png", 10, true)}, true, {2}},
        {"unfiled ones too when asked", {named(1, "a.png", 10, false), named(2, "b.png", 10, true)}, false, {1, 2}},
        {"largest first, equal sizes keep their order",
         {named(1, "a.png", 10), named(2, "b.png", 30), named(3, "c.png", 10), named(4, "d.png", 20)}, true,
         {2, 4, 1, 3}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ids(shrinkCandidates(row.shots, row.filedOnly)), row.expected) << row.name;
}

TEST(DuplicatesDoomedTest, Table)
{
    // Two groups, each newest first as the grouping leaves them; shot 12 is a favourite.
    const QList<Shot> first = make({{1, 0, true, false, false, {}, 100}, {2, 10, true, false, false, {}, 200},
                                    {3, 20, true, false, false, {}, 300}});
    const QList<Shot> second = make({{11, 0, true, false, false, {}, 1000}, {12, 10, true, true, false, {}, 2000}});
    const QList<QList<Shot>> groups{first, second};
    struct Row {
        const char *name;
        Keepers keepers;
        QList<qint64> expected;
    };
    const Row rows[] = {
        {"by default each group keeps its newest", {}, {2, 3, 12}},
        {"an older keeper trashes the newest", {{1, 3}}, {1, 2, 12}},
        {"a favourite is trashed unless kept", {{11, 12}}, {2, 3, 11}},
        {"choosing the keeper again changes nothing", {{1, 1}}, {2, 3, 12}},
        {"a keeper that left its group falls back to the newest", {{1, 99}}, {2, 3, 12}},
        {"a keeper of another group falls back too", {{1, 12}}, {2, 3, 12}},
        {"a choice for a group whose first member changed is ignored", {{2, 3}}, {2, 3, 12}},
    };
    for (const Row &row : rows) {
        const QList<Shot> doomedShots = doomed(groups, row.keepers);
        EXPECT_EQ(ids(doomedShots), row.expected) << row.name;
        // n = the sum of |G| - 1, whatever is kept.
        EXPECT_EQ(doomedShots.size(), 3) << row.name;
    }
    EXPECT_EQ(totalBytes(doomed(groups, {})), 200 + 300 + 2000);
    EXPECT_TRUE(doomed({}, {}).isEmpty());
    EXPECT_EQ(keeperOf({}, {}), 0);
}

// The groups are worked out once for a list; a new list with the same ids,
// hashes and dates reuses them with its own records, any change to those
// works them out again, and the memo never holds on to a list (a second
// owner would make the store copy the whole library to change one record).
TEST(NearDuplicateGroupsTest, FollowsTheListWithoutHoldingIt)
{
    constexpr qint64 hash = 0x0f0f0f0f0f0f0f0fLL;
    QList<Shot> shots = make({{1, 10, true, false, true, {}, 100, hash},
                              {2, 20, true, false, true, {}, 200, hash ^ 0x3},
                              {3, 30, true, false, true, {}, 300, ~hash}});
    // Pictures are not compared here: every pair whose texts are read is alike.
    NearDuplicateGroups memo([](const Shot &, const Shot &) { return true; });
    auto groupIDs = [&memo](const QList<Shot> &list) {
        QList<QList<qint64>> result;
        const auto groups = memo.of(list);
        for (const QList<Shot> &group : *groups)
            result.append(ids(group));
        return result;
    };
    EXPECT_EQ(groupIDs(shots), (QList<QList<qint64>>{{1, 2}}));
    EXPECT_TRUE(shots.isDetached());

    // A record changed in place, groups unchanged: the records are the new ones.
    shots[1].bytes = 999;
    EXPECT_EQ(memo.of(shots)->at(0).at(1).bytes, 999);
    // A hash, a date or the order changed: the groups are worked out again.
    shots[2].phash = hash ^ 0x30;
    EXPECT_EQ(groupIDs(shots), (QList<QList<qint64>>{{1, 2, 3}}));
    shots[2].date = now;
    EXPECT_EQ(groupIDs(shots), (QList<QList<qint64>>{{3, 1, 2}}));
    shots.move(2, 0);
    shots[0].phash = ~hash;
    EXPECT_EQ(groupIDs(shots), (QList<QList<qint64>>{{1, 2}}));
    EXPECT_TRUE(groupIDs({}).isEmpty());
}

// The library of the report: distinct screenshots whose hashes all lie within
// the tolerance (here all equal, as the 64-bit hash of flat pages nearly is),
// a blank page, two true copies and a copy with a line drawn over its words.
// Only the true copies are offered, each with its original; the cleanup
// suggestions take the same groups.
TEST(NearDuplicateGroupsTest, OnlyShotsThatLookAlikeGroup)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const QImage councilPage = page("Council extends car-free Sundays to every district", council, false);
    const QImage sessionLight = terminal(session, false);
    const QImage headerDark = terminal(header, true);
    const struct {
        const char *name;
        QImage picture;
    } files[] = {
        {"man page.png", terminal(manPage, true)},
        {"header.png", headerDark},
        {"session dark.png", terminal(session, true)},
        {"session light.png", sessionLight},
        {"logs.png", terminal(logs, false)},
        {"carrier.png", page("Carrier posts record quarter as travel rebounds", carrier, false)},
        {"council.png", councilPage},
        {"battery.png", page("New battery survives ten thousand charges", battery, true)},
        {"blank.png", blankPage()},
        {"council copy.jpg", councilPage},
        {"session marked.png", markedCopy(sessionLight, true)},
        {"header cropped.png", croppedCopy(headerDark, 4, 0, 4, 6)},
    };
    QList<Shot> shots;
    qint64 id = 0;
    for (const auto &file : files) {
        ++id;
        Shot shot = make({id, 100.0 * double(id)});
        shot.name = QString::fromLatin1(file.name);
        shot.path = home.path(shot.name);
        shot.phash = 0x0101010101010101LL;
        // Read and found without text: the pictures alone decide.
        shot.ocrDone = true;
        ASSERT_TRUE(file.picture.save(shot.path, nullptr, 70)) << file.name;
        shots.append(shot);
    }
    NearDuplicateGroups memo;
    QList<QList<QString>> names;
    const auto groups = memo.of(shots);
    for (const QList<Shot> &group : *groups) {
        names.append(QList<QString>());
        for (const Shot &shot : group)
            names.last().append(shot.name);
    }
    EXPECT_EQ(names, (QList<QList<QString>>{{"header.png", "header cropped.png"}, {"council.png", "council copy.jpg"}}));
    // Asked again, the verdicts are kept: a file gone since changes nothing.
    ASSERT_TRUE(QFile::remove(home.path("council copy.jpg")));
    EXPECT_EQ(memo.of(shots)->size(), 2);

    Reasons near;
    for (const CleanupCandidate &candidate : cleanupCandidates(shots, *memo.of(shots), now))
        near.append({candidate.shot.id, candidate.reason});
    EXPECT_EQ(near, (Reasons{{10, nearDuplicateReason()}, {12, nearDuplicateReason()}}));
}

namespace {

// A shot of `picture` saved into `home`, its recognised text `text`; every
// shot of these tests hashes alike, as flat pages of one layout nearly do.
Shot savedShot(testing_support::TempHome &home, qint64 id, const QString &name, const QImage &picture,
               const QString &text)
{
    Shot shot = make({id, 100.0 * double(id)});
    shot.name = name;
    shot.path = home.path(name);
    shot.phash = 0x0101010101010101LL;
    shot.ocrDone = true;
    shot.ocr = text;
    EXPECT_TRUE(picture.save(shot.path, nullptr, 80)) << qPrintable(name);
    return shot;
}

// `files` saved into `home` as shots, hashed (else all alike) and read by
// the recogniser, side by side: each reading takes a second or more.
QList<Shot> readShots(testing_support::TempHome &home, const QList<std::pair<QString, QImage>> &files, bool hashed)
{
    QList<Shot> shots;
    qint64 id = 0;
    for (const auto &[name, picture] : files) {
        Shot shot = savedShot(home, ++id, name, picture, QString());
        if (hashed)
            shot.phash = perceptual::hash(shot.path);
        shots.append(shot);
    }
    QList<QFuture<ocr::Recognition>> readings;
    for (const Shot &shot : std::as_const(shots))
        readings.append(ocr::recognize(shot.path));
    for (qsizetype i = 0; i < shots.size(); ++i)
        shots[i].ocr = readings[i].result().text;
    return shots;
}

QList<QList<QString>> groupNames(NearDuplicateGroups &memo, const QList<Shot> &shots, qsizetype *unread = nullptr)
{
    QList<QList<QString>> names;
    const auto groups = memo.of(shots, unread);
    for (const QList<Shot> &group : *groups) {
        names.append(QList<QString>());
        for (const Shot &shot : group)
            names.last().append(shot.name);
    }
    return names;
}

} // namespace

namespace {

// A pair of shots that look alike to the picture comparison, with their texts
// as read, and whether they are the same shot.
struct LayoutPair {
    const char *name;
    QImage a;
    QString aText;
    QImage b;
    QString bText;
    bool grouped;
};

// Other texts in one layout beside true copies, as a library gathers them.
QList<LayoutPair> layoutPairs()
{
    using namespace testing_support::shots;
    const QStringList prompt = {"alice@laptop:~/src$ git status", "On branch main",
                                "nothing to commit, working tree clean", "alice@laptop:~/src$ "};
    const QStringList otherPrompt = {"alice@laptop:~/src$ ls", "CMakeLists.txt  README.md  src  tests",
                                     "alice@laptop:~/src$ "};
    const QStringList formValues = {"Alice Martin", "alice@example.org", "Acme", "Please call me back"};
    const QStringList otherFormValues = {"Bob Chen", "bob@example.com", "Initech", "Send me the price list"};
    const auto joined = [](const QStringList &lines) { return lines.join('\n'); };
    const QString formText = "Full name\nAlice Martin\nEmail\nalice@example.org\nCompany\nAcme\nMessage\n"
                             "Please call me back\nSend";
    const QImage note = card("Buy oat milk and coffee beans");
    const QImage chatShot = chat("Are you coming to lunch today?");
    const QImage toast = notification("Anna Berg", "Are you coming to lunch today?");
    const QImage filled = form(formValues);
    const QImage shell = terminal(prompt, true);
    const QStringList firstReceipt = receiptLines("10423", "2026-12-01", "09:41", "16.20");
    const QStringList secondReceipt = receiptLines("10587", "2026-12-03", "17:08", "19.40");
    const QImage receiptShot = receipt("10423", "2026-12-01", "09:41", "16.20");
    const QString line = QStringLiteral("Quarterly results are in");
    const QImage docs = docsPage().scaled(1400, 860);
    const QString screenText = "Activities\nThu 17 Dec %1\nHarbour Docs\nBackups and restore\nGetting started";
    const QImage invoiceShot = invoicePage("INV-2026-0412", "2026-12-01", "1,346.70");
    const QImage pass = boardingPass("14A", "B22");
    const QString passText = "BOARDING PASS Northwind Airways\n" + joined(boardingLines("14A", "B22"));
    const QString invoiceText = joined(invoiceLines("INV-2026-0412", "2026-12-01", "1,346.70"));
    return {
        {"two notes on a card", note, "Buy oat milk and coffee beans", card("Call the dentist before Friday"),
         "Call the dentist before Friday", false},
        {"two commands at one prompt", shell, joined(prompt), terminal(otherPrompt, true), joined(otherPrompt),
         false},
        {"two messages in one chat", chatShot, "Anna Berg\nAre you coming to lunch today?\nType a message",
         chat("The build on main is green again"), "Anna Berg\nThe build on main is green again\nType a message",
         false},
        {"two notifications of one app", toast, "Chat · now\nAnna Berg\nAre you coming to lunch today?",
         notification("Ben Okafor", "The slides are in the shared folder"),
         "Chat · now\nBen Okafor\nThe slides are in the shared folder", false},
        {"one form filled in twice", filled, formText, form(otherFormValues),
         "Full name\nBob Chen\nEmail\nbob@example.com\nCompany\nInitech\nMessage\nSend me the price list\nSend",
         false},
        {"two receipts of one shop", receiptShot, joined(firstReceipt), receipt("10587", "2026-12-03", "17:08", "19.40"),
         joined(secondReceipt), false},
        {"two invoices of one supplier", invoiceShot, invoiceText, invoicePage("INV-2026-0587", "2026-12-03", "1,512.30"),
         joined(invoiceLines("INV-2026-0587", "2026-12-03", "1,512.30")), false},
        {"two boarding passes of one flight, another seat", pass, passText, boardingPass("27C", "B22"),
         "BOARDING PASS Northwind Airways\n" + joined(boardingLines("27C", "B22")), false},
        {"two dashboards with another figure on a card", dashboard("1,204", "37 min", "3,915"),
         "Weekly overview\nVisits\n1,204\nAverage session\n37 min\nRevenue\n3,915",
         dashboard("1,204", "41 min", "3,915"), "Weekly overview\nVisits\n1,204\nAverage session\n41 min\nRevenue\n3,915",
         false},
        {"two tickets of one train, another date and seat, each a look-alike digit", ticket("18 Dec 2026", "C", "11"),
         joined(ticketLines("18 Dec 2026", "C", "11")), ticket("19 Dec 2026", "C", "17"),
         joined(ticketLines("19 Dec 2026", "C", "17")), false},
        {"one line on a blue page and on a crimson page", banner(line, QColor(0x1565c0)), line,
         banner(line, QColor(0xdc143c)), line, false},
        // A mark drawn over the words is something the other shot lacks.
        {"a chat with a line drawn across its words", chatShot,
         "Anna Berg\nAre you coming to lunch today?\nType a message", markedCopy(chatShot, false),
         "Anna Berg\nAre you comimg to lunch today?\nType a message", false},
        {"a form with a line drawn across", filled, formText, markedCopy(filled, true), formText, false},

        {"a note re-encoded", note, "Buy oat milk and coffee beans", jpegCopy(note),
         "Buy oat milk and coffee beans", true},
        {"a terminal at 90%", shell, joined(prompt), resizedCopy(shell, 0.9),
         "alice@laptop:~/src$ git status\nOn branch rnain\nnothing to commit, working tree clean\nalice@laptop:~/src$",
         true},

        {"a notification cropped by a few pixels", toast, "Chat · now\nAnna Berg\nAre you coming to lunch today?",
         croppedCopy(toast, 3, 2, 4, 2), "Chat · now\nAnna Berg\nAre you coming to lunch today?", true},

        {"a note with no text read in its copy", note, "Buy oat milk and coffee beans", jpegCopy(note), "", true},
        {"a receipt re-encoded, a digit read as its look-alike", receiptShot, joined(firstReceipt),
         jpegCopy(receiptShot, 80), joined(firstReceipt).replace("10423", "10428"), true},
        {"an invoice at 75%, its total read with a digit as its look-alike", invoiceShot, invoiceText,
         jpegCopy(resizedCopy(invoiceShot, 0.75), 80), QString(invoiceText).replace("1,346.70", "1,346.76"), true},
        {"a boarding pass with another time over the clock in its corner", withClock(pass, "14:05"),
         passText + "\n14:05", withClock(pass, "14:17"), passText + "\n14:17", true},
        {"a whole screen where only the panel's clock changed", fullScreen(docs, "Thu 17 Dec  14:05"),
         screenText.arg("14:05"), fullScreen(docs, "Thu 17 Dec  14:17"), screenText.arg("14:17"), true},
    };
}

} // namespace

// Shots of one layout with other words are not near duplicates, however alike
// their pictures; copies of one shot are, their texts as a copy is read
// again (a letter misread, a word lost at the edge). Neither are the same
// words on pages of other colours, which are one grey, nor a shot with a
// line drawn over its words.
TEST(NearDuplicateGroupsTest, OtherTextsInOneLayoutDoNotGroup)
{
    testing_support::TempHome home;
    qint64 id = 0;
    for (const LayoutPair &pair : layoutPairs()) {
        id += 2;
        const QList<Shot> shots = {savedShot(home, id - 1, QStringLiteral("%1 a.png").arg(id), pair.a, pair.aText),
                                   savedShot(home, id, QStringLiteral("%1 b.jpg").arg(id), pair.b, pair.bText)};
        NearDuplicateGroups memo;
        qsizetype unread = -1;
        EXPECT_EQ(memo.of(shots, &unread)->size(), pair.grouped ? 1 : 0) << pair.name;
        EXPECT_EQ(unread, 0) << pair.name;
    }
}

// Before a text is read, the picture alone would offer shots of one layout
// with other words: only the same picture to the pixel is grouped then, and
// the shots left out are counted. A shot whose reading found no text is read.
TEST(NearDuplicateGroupsTest, BeforeTheirTextIsReadOnlyTheSamePictureGroups)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const auto unread = [](Shot shot) {
        shot.ocrDone = false;
        shot.ocr.clear();
        return shot;
    };
    qint64 id = 0;
    for (const LayoutPair &pair : layoutPairs()) {
        id += 2;
        const Shot a = savedShot(home, id - 1, QStringLiteral("%1 a.png").arg(id), pair.a, pair.aText);
        const Shot b = savedShot(home, id, QStringLiteral("%1 b.jpg").arg(id), pair.b, pair.bText);
        const struct {
            const char *which;
            QList<Shot> shots;
            qsizetype waiting;
        } cases[] = {
            {"neither read", {unread(a), unread(b)}, 2},
            {"the newer read", {a, unread(b)}, 1},
            {"the older read", {unread(a), b}, 1},
        };
        for (const auto &library : cases) {
            NearDuplicateGroups memo;
            qsizetype waiting = -1;
            EXPECT_TRUE(memo.of(library.shots, &waiting)->isEmpty()) << pair.name << ", " << library.which;
            EXPECT_EQ(waiting, library.waiting) << pair.name << ", " << library.which;
        }
    }

    // The same picture in two files (a PNG saved again, with other bytes
    // after its end) is the same shot, read or not.
    const QImage note = card("Buy oat milk and coffee beans");
    Shot first = unread(savedShot(home, ++id, "note.png", note, QString()));
    Shot again = unread(savedShot(home, ++id, "note again.png", note, QString()));
    QFile file(again.path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("trailing bytes");
    file.close();
    Shot empty = savedShot(home, ++id, "note read.png", jpegCopy(note), QString());
    // Saved again by a tool that names the colour space: the same pixels.
    Shot named = unread(savedShot(home, ++id, "note named.png", note, QString()));
    QFile namedFile(named.path);
    ASSERT_TRUE(namedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    namedFile.write(pngWithColourChunks(note));
    namedFile.close();
    NearDuplicateGroups memo;
    qsizetype waiting = -1;
    EXPECT_EQ(groupNames(memo, {first, named}, &waiting), (QList<QList<QString>>{{"note.png", "note named.png"}}));
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(groupNames(memo, {first, again}), (QList<QList<QString>>{{"note.png", "note again.png"}}));
    // A shot read and found without text is compared by its picture.
    first.ocrDone = true;
    again.ocrDone = true;
    EXPECT_EQ(memo.of({first, again, empty}, &waiting)->size(), 1);
    EXPECT_EQ(memo.of({first, again, empty}, &waiting)->first().size(), 3);
    EXPECT_EQ(waiting, 0);
}

// The library of the report: eight one-line notes on the same card and six
// terminals of the same prompt with other output, and a JPEG copy of the
// first note. The copy alone is offered, in the review and in the cleanup
// suggestions alike.
TEST(NearDuplicateGroupsTest, OnlyTheTrueCopyAmongNotesAndTerminals)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const QStringList notes = {"Buy oat milk and coffee beans",      "Call the dentist before Friday",
                               "Remember to water the plants",       "Book the train to Lyon",
                               "Send the invoice to the accountant", "Pick up the parcel at the post office",
                               "Renew the car insurance",            "Ask Sam about the weekend"};
    const QList<QStringList> outputs = {
        {"On branch main", "nothing to commit, working tree clean"},
        {"CMakeLists.txt  README.md  src  tests"},
        {"Filesystem      Size  Used Avail Use% Mounted on", "/dev/vda1        40G   17G   21G  45% /"},
        {"Already up to date."},
        {"remote: Enumerating objects: 42, done.", "Fast-forward", " src/app.py | 12 ++++++----"},
        {"Python 3.11.2", ">>> print('hello')", "hello"},
    };
    const QStringList commands = {"git status", "ls", "df -h /", "git pull", "git pull --rebase", "python3"};
    QList<Shot> shots;
    qint64 id = 0;
    for (const QString &text : notes) {
        ++id;
        shots.append(savedShot(home, id, QStringLiteral("note %1.png").arg(id), card(text), text));
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QStringList lines = QStringList{"alice@laptop:~$ " + commands[i]} + outputs[i];
        ++id;
        shots.append(savedShot(home, id, QStringLiteral("terminal %1.png").arg(id), terminal(lines, false),
                               lines.join('\n')));
    }
    shots.append(savedShot(home, ++id, "note copy.jpg", jpegCopy(card(notes[0]), 70), notes[0]));

    NearDuplicateGroups memo;
    EXPECT_EQ(groupNames(memo, shots), (QList<QList<QString>>{{"note 1.png", "note copy.jpg"}}));
    Reasons near;
    for (const CleanupCandidate &candidate : cleanupCandidates(shots, *memo.of(shots), now)) {
        if (candidate.reason == nearDuplicateReason())
            near.append({candidate.shot.id, candidate.reason});
    }
    EXPECT_EQ(near, (Reasons{{id, nearDuplicateReason()}}));
}

// The same through the text recognition itself: notes rendered on one card
// and read, and a re-encoded copy of one read again.
TEST(NearDuplicateGroupsTest, ReadNotesGroupOnlyWithTheirCopy)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const QStringList notes = {"Buy oat milk and coffee beans", "Call the dentist before Friday",
                               "Remember to water the plants"};
    QList<std::pair<QString, QImage>> files;
    for (qsizetype i = 0; i < notes.size(); ++i)
        files.append({QStringLiteral("note %1.png").arg(i + 1), card(notes[i])});
    files.append({"note copy.jpg", jpegCopy(card(notes[0]), 60)});
    files.append({"note smaller.png", resizedCopy(card(notes[1]), 0.9)});
    QList<Shot> shots;
    qint64 id = 0;
    for (const auto &[name, picture] : files) {
        Shot shot = savedShot(home, ++id, name, picture, QString());
        shot.ocr = ocr::recognizeFile(shot.path).text;
        EXPECT_FALSE(text_likeness::words(shot.ocr).isEmpty()) << qPrintable(name);
        shots.append(shot);
    }
    NearDuplicateGroups memo;
    EXPECT_EQ(groupNames(memo, shots), (QList<QList<QString>>{{"note 1.png", "note copy.jpg"},
                                                              {"note 2.png", "note smaller.png"}}))
        << qPrintable(shots[0].ocr) << " / " << qPrintable(shots[3].ocr) << " / " << qPrintable(shots[1].ocr)
        << " / " << qPrintable(shots[4].ocr);
}

// True copies read by the recogniser itself: a dense page, a terminal, a log
// whose time stamps are read whole or apart, a chat, a settings window and an
// invoice, each re-encoded and resized to 75% (and re-encoded again), whose
// words come back misread another way, some lines lost; beside them two
// receipts of one shop and two invoices of one supplier, alike but for their
// numbers. Each shot groups with its copies only.
TEST(NearDuplicateGroupsTest, ReadCopiesGroupWithTheirOriginals)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const struct {
        QString name;
        QImage picture;
    } originals[] = {
        {"docs", docsPage()},
        {"terminal", terminal(session, true)},
        {"log", terminal(logs, true)},
        {"chat", chatThread()},
        {"settings", settingsWindow()},
        {"invoice", invoicePage("INV-2026-0412", "2026-12-01", "1,346.70")},
    };
    QList<std::pair<QString, QImage>> files;
    for (const auto &original : originals) {
        files.append({original.name + ".png", original.picture});
        files.append({original.name + " re-encoded.jpg", jpegCopy(original.picture, 80)});
        files.append({original.name + " at 75%.jpg", jpegCopy(resizedCopy(original.picture, 0.75), 80)});
    }
    files.append({"receipt 10423.png", receipt("10423", "2026-12-01", "09:41", "16.20")});
    files.append({"receipt 10587.png", receipt("10587", "2026-12-03", "17:08", "19.40")});
    files.append({"invoice 0587.png", invoicePage("INV-2026-0587", "2026-12-03", "1,512.30")});
    QList<Shot> shots;
    qint64 id = 0;
    for (const auto &[name, picture] : files)
        shots.append(savedShot(home, ++id, name, picture, QString()));
    // Read side by side: each reading takes a second or more.
    QList<QFuture<ocr::Recognition>> readings;
    for (const Shot &shot : std::as_const(shots))
        readings.append(ocr::recognize(shot.path));
    for (qsizetype i = 0; i < shots.size(); ++i) {
        shots[i].ocr = readings[i].result().text;
        EXPECT_FALSE(text_likeness::words(shots[i].ocr).isEmpty()) << qPrintable(shots[i].name);
    }
    NearDuplicateGroups memo;
    QList<QList<QString>> expected;
    for (const auto &original : originals)
        expected.append({original.name + ".png", original.name + " re-encoded.jpg", original.name + " at 75%.jpg"});
    EXPECT_EQ(groupNames(memo, shots), expected);
}

// A group's newest shot is often a copy itself (here a resize whose reading
// garbled a word): a copy read another way (a clock over its corner, another
// word garbled) is a copy of the original, not of that resize, and joins the
// group through the original.
TEST(NearDuplicateGroupsTest, ACopyJoinsTheMemberItIsACopyOf)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const QString text = QStringLiteral(
        "Harbour keeps every repository in a single data directory. A backup is a copy of that directory taken "
        "while the server is stopped, or a snapshot made with the backup command while it runs.");
    const QImage original = withClock(docsPage(), "14:05");
    // Newest first, as the library lists them.
    const QList<Shot> shots = {
        savedShot(home, 1, "at 80%.png", resizedCopy(original, 0.8),
                  QString(text).replace("repository", "Hrrnwqk")),
        savedShot(home, 2, "original.png", original, text),
        savedShot(home, 3, "clock.png", withClock(original, "14:17"), QString(text).replace("snapshot", "ztvq")),
    };
    NearDuplicateGroups memo([](const Shot &, const Shot &) { return true; });
    EXPECT_EQ(groupNames(memo, shots), (QList<QList<QString>>{{"at 80%.png", "original.png", "clock.png"}}));
}

// Real-looking pages read by the recogniser, each with the copies a library
// gathers: re-encoded at quality 75, resized to 80%, cropped by a few pixels
// off one edge, taken a minute later (another time over the clock in the
// corner); beside them a boarding pass with another seat and a dashboard with
// another figure. Each copy is offered with its original; the other shots
// are not.
TEST(NearDuplicateGroupsTest, ReadCopiesOfPagesWithAClock)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const QImage pass = withClock(boardingPass("14A", "B22"), "14:05");
    const QImage board = withClock(dashboard("1,204", "37 min", "3,915"), "09:12");
    const QList<std::pair<QString, QImage>> files = {
        {"pass.png", pass},
        {"pass re-encoded.jpg", jpegCopy(pass, 75)},
        {"pass at 80%.png", resizedCopy(pass, 0.8)},
        {"pass cropped.png", croppedCopy(pass, 5, 0, 0, 0)},
        {"pass later.png", withClock(pass, "14:06")},
        {"pass seat 27C.png", withClock(boardingPass("27C", "B22"), "14:05")},
        {"dashboard.png", board},
        {"dashboard at 80%.png", resizedCopy(board, 0.8)},
        {"dashboard cropped.png", croppedCopy(board, 0, 0, 0, 4)},
        {"dashboard other.png", withClock(dashboard("1,204", "41 min", "3,915"), "09:12")},
    };
    const QList<Shot> shots = readShots(home, files, true);
    NearDuplicateGroups memo;
    EXPECT_EQ(groupNames(memo, shots),
              (QList<QList<QString>>{
                  {"pass.png", "pass re-encoded.jpg", "pass at 80%.png", "pass cropped.png", "pass later.png"},
                  {"dashboard.png", "dashboard at 80%.png", "dashboard cropped.png"}}));
}

namespace {

const QStringList chores = {"Renew the car insurance",    "Book the train to Lyon",     "Water the plants",
                            "Call the dentist",           "Pay the electricity bill",   "Return the library books",
                            "Order a birthday present",   "Clean out the garage"};

} // namespace

// Shots of one layout read by the recogniser that differ in one thing only
// (a word of a row, a ticked box, a row added; a letter of the one word on a
// near-blank page) are other shots, though their readings may take one for a
// misreading of the other; the copies of each (an 8-bit palette, JPEG at
// quality 60, resized to 120%, a pointer over the page) are offered with it.
TEST(NearDuplicateGroupsTest, ReadShotsThatDifferInOneThingDoNotGroup)
{
    using namespace testing_support::shots;
    testing_support::TempHome home;
    const QImage list = checklist(chores);
    const QImage moma = nearBlank("moma");
    const QList<std::pair<QString, QImage>> files = {
        {"list.png", list},
        {"list palette.png", paletteCopy(list)},
        {"list re-encoded.jpg", jpegCopy(list, 60)},
        {"list at 120%.png", resizedCopy(list, 1.2)},
        {"list pointer.png", pointerCopy(list, QPoint(420, 200))},
        {"list other word.png", checklist(QStringList(chores).replaceInStrings("car insurance", "bike insurance"))},
        {"list ticked.png", checklist(chores, {3})},
        {"list row added.png", checklist(chores + QStringList{"Ask Sam about the weekend"}).copy(list.rect())},
        {"moma.png", moma},
        {"moma re-encoded.jpg", jpegCopy(moma, 60)},
        {"foma.png", nearBlank("foma")},
        {"foza.png", nearBlank("foza")},
    };
    // All hashed alike: the palette copy stays a palette in its file.
    const QList<Shot> shots = readShots(home, files, false);
    NearDuplicateGroups memo;
    EXPECT_EQ(groupNames(memo, shots),
              (QList<QList<QString>>{
                  {"list.png", "list palette.png", "list re-encoded.jpg", "list at 120%.png", "list pointer.png"},
                  {"moma.png", "moma re-encoded.jpg"}}))
        << qPrintable(shots[0].ocr) << " / " << qPrintable(shots[5].ocr) << " / " << qPrintable(shots[8].ocr)
        << " / " << qPrintable(shots[10].ocr);
}

namespace {

// Pictures decoded whole, counted.
struct CountedDecode {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);

    NearDuplicateGroups::Decode decode() const
    {
        return [count = count](const QString &path) {
            ++*count;
            return QImage(path).convertToFormat(QImage::Format_ARGB32);
        };
    }
};

// A library of one layout: `count` notes on one card, each with other words,
// every tenth followed by a re-encoded copy of itself; all hash alike.
QList<Shot> notesOfOneLayout(testing_support::TempHome &home, int count)
{
    using namespace testing_support::shots;
    // Made-up words, none of them in two notes.
    const auto word = [](int n) {
        static const QString consonants = QStringLiteral("bcdfghjklmnprstvwxyz");
        static const QString vowels = QStringLiteral("aeiou");
        return QString(consonants[n % 20]) + vowels[(n / 20) % 5] + consonants[(n / 100) % 20] + vowels[n % 5];
    };
    QList<Shot> shots;
    qint64 id = 0;
    for (int i = 0; i < count; ++i) {
        QStringList words;
        for (int w = 0; w < 6; ++w)
            words.append(word(i * 6 + w));
        const QString text = words.join(' ');
        const QImage note = card(text).scaled(240, 120);
        shots.append(savedShot(home, ++id, QStringLiteral("note %1.png").arg(i), note, text));
        if (i % 10 == 0)
            shots.append(savedShot(home, ++id, QStringLiteral("note %1 copy.jpg").arg(i), jpegCopy(note, 80), text));
    }
    return shots;
}

} // namespace

// A chain of a few hundred shots of one layout, as a folder of notes or
// chats makes: pairs whose words share little are other shots without a
// look at their pictures, so each file is decoded once at most, only those
// of a pair to settle; a comparison asked to stop decodes nothing more.
TEST(NearDuplicateGroupsTest, AChainOfHundredsDecodesOnlyWhatTheTextsLeaveOpen)
{
    testing_support::TempHome home;
    const QList<Shot> shots = notesOfOneLayout(home, 300);
    CountedDecode counted;
    NearDuplicateGroups memo(NearDuplicateGroups::Options{{}, counted.decode(), {}});
    const auto groups = memo.of(shots);
    EXPECT_EQ(groups->size(), 30);
    for (const QList<Shot> &group : *groups) {
        ASSERT_EQ(group.size(), 2);
        EXPECT_EQ(group[1].name, QString(group[0].name).replace(".png", " copy.jpg"));
    }
    EXPECT_LE(counted.count->load(), 2 * 30);

    CountedDecode stopped;
    NearDuplicateGroups halted(NearDuplicateGroups::Options{{}, stopped.decode(), {}});
    EXPECT_TRUE(halted.of(shots, nullptr, [] { return true; })->isEmpty());
    EXPECT_EQ(stopped.count->load(), 0);
}

// What was compared is kept on disk: after a restart nothing is decoded
// again, but for a shot whose file changed; a damaged file of verdicts is
// made again.
TEST(NearDuplicateGroupsTest, VerdictsAreKeptAcrossStarts)
{
    testing_support::TempHome home;
    const QList<Shot> shots = notesOfOneLayout(home, 30);
    const QString file = home.path("data/verdicts.sqlite");
    const auto start = [&](const CountedDecode &counted) {
        return std::make_unique<NearDuplicateGroups>(NearDuplicateGroups::Options{{}, counted.decode(), file});
    };
    CountedDecode first;
    const qsizetype groups = start(first)->of(shots)->size();
    EXPECT_EQ(groups, 3);
    EXPECT_GT(first.count->load(), 0);

    CountedDecode again;
    EXPECT_EQ(start(again)->of(shots)->size(), groups);
    EXPECT_EQ(again.count->load(), 0);

    // A copy written again (another modification time): its pair is compared again.
    const Shot &copy = shots[1];
    ASSERT_TRUE(copy.name.endsWith("copy.jpg"));
    ASSERT_TRUE(QImage(copy.path).save(copy.path, nullptr, 80));
    CountedDecode changed;
    EXPECT_EQ(start(changed)->of(shots)->size(), groups);
    EXPECT_EQ(changed.count->load(), 2);

    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    CountedDecode afresh;
    EXPECT_EQ(start(afresh)->of(shots)->size(), groups);
    EXPECT_GT(afresh.count->load(), 0);
    CountedDecode kept;
    EXPECT_EQ(start(kept)->of(shots)->size(), groups);
    EXPECT_EQ(kept.count->load(), 0);
}
