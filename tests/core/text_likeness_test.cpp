// Recognised texts of shots in one layout: other words tell them apart, the
// misreadings of a copy do not.
#include "core/text_likeness.h"

#include <gtest/gtest.h>

namespace {

// A shell prompt shared by the terminal pairs, so that those pairs differ only in what follows it.
const QString prompt = QStringLiteral("alice@laptop:~/src/lumbrix$ ");

struct Pair {
    const char *name;
    QString a;
    QString b;
    // True when the two texts should count as other text (or, in the number test, other numbers);
    // false when they differ only by misreadings or not at all.
    bool other;
};

} // namespace

TEST(TextLikenessTest, PairsTable)
{
    // Templates let a pair differ in one filled-in field while everything else stays the same.
    // Here %1 is the one message shown inside a chat window's fixed lines.
    const QString chrome = QStringLiteral("Anna Berg\nonline\n%1\nType a message");
    const QString form = QStringLiteral("Full name\n%1\nEmail\n%2\nCompany\n%3\nMessage\n%4\nSend");
    // A long output full of numbers and symbols; the misreading pairs below use it as a base whose
    // small changes must not count.
    const QString log = QStringLiteral("remote: Enumerating objects: 42, done.\nremote: Counting objects: 100% (42/42), "
                                       "done.\nUnpacking objects: 100% (27/27), 4.10 KiB | 1.02 MiB/s, done.\nFrom "
                                       "example.org:acme/site\nUpdating 3f1c2aa..9b7e0d1\nFast-forward\n src/app.py | "
                                       "12 ++++++----\n templates/base.html | 3 ++-\n 2 files changed, 9 insertions(+), "
                                       "6 deletions(-)");
    // %3 fills both the total and the card line, so one amount changes in two places.
    const QString receipt = QStringLiteral("CORNER BAKERY\n12 Mill Street, Leeds\nReceipt no. %1\n%2\n"
                                           "Sourdough loaf 4.20\nCroissant x2 3.60\nFlat white 3.10\nCinnamon bun "
                                           "2.80\nOrange juice 2.50\nTOTAL %3\nCard %3\nThank you for your visit!");
    // A prose paragraph with no numbers, used alone and under the product rating line.
    const QString page = QStringLiteral("Harbour keeps every repository in a single data directory. A backup is a copy "
                                        "of that directory taken while the server is stopped, or a snapshot made with "
                                        "the backup command while it runs. To restore, stop the server, run the "
                                        "restore command with the path of the manifest and start the server again.");
    // A page of an invoice: the numbers are the least of its words.
    const QString invoice = QStringLiteral(
        "Northwind Office Supplies Ltd\nUnit 4, Riverside Park, Bristol BS1 6QA\nINVOICE INV-%1\nInvoice date: %2\n"
        "Bill to: Harbour Analytics, 22 Quay Road, Plymouth\nDescription Qty Amount\nErgonomic office chair, grey "
        "2 458.00\nStanding desk frame with oak top 1 612.50\nMonitor arm, double 2 179.80\nPrinter paper, recycled, "
        "box of 5 4 96.40\nSubtotal %3\nPayment is due within thirty days of the invoice date.\nPlease quote the "
        "invoice number with your payment.\nThank you for your business.");
    const QString product = QStringLiteral("Rated %1 out of 5 by our customers\n") + page;
    // Two log lines whose time stamps carry milliseconds after a comma.
    const QString stamps = QStringLiteral("2026-12-16 06:12:44,101 INFO [main] Starting indexer v3.4.1\n"
                                          "2026-12-16 06:12:44,230 INFO [main] Loaded 1284 documents from cache\n");
    // The same lines as a small font is read at another scale: the dates and
    // hours taken for a column of their own.
    const QString stampsApart = QStringLiteral("2026-12-16 06:12:\n2026-12-16 06:12:\n"
                                               "44,101 INFO [main] Starting indexer v3.4.1\n"
                                               "44,230 INFO [main] Loaded 1284 documents from cache\n");
    // A boarding pass: a seat, a gate, a flight are short codes among many
    // words the same.
    const QString boarding = QStringLiteral(
        "BOARDING PASS\nNorthwind Airways\nPassenger: MARTIN/ALICE MS\nFrom: Bristol BRS\nTo: Lisbon LIS\n"
        "Flight: NW 2417\nDate: 18 DEC 2026\nGate: %2\nBoarding: 09:15\nSeat: %1\nClass: Economy\n"
        "Sequence: 042\nPlease be at the gate 30 minutes before departure.\nHave a pleasant flight.");
    // The first group must read as other text, even where only a number, a seat or a gate differs,
    // including a gate of the same letter-and-digits shape. The second group must not: misread
    // letters and digits, cropped words, stray marks, lost lines, clocks that moved on, a comma
    // read for a point, and one or both texts empty or holding only numbers.
    const Pair pairs[] = {
        {"two notes on a card", "Buy oat milk and coffee beans", "Call the dentist before Friday", true},
        {"two notes that start alike", "Remember to water the plants", "Remember to book the train", true},
        {"a note and the same with one word other", "Meeting with the design team on Monday",
         "Meeting with the sales team on Monday", true},
        {"two commands at one prompt", prompt + "ls\nREADME.md  src  tests  CMakeLists.txt",
         prompt + "git status\nOn branch main\nnothing to commit, working tree clean", true},
        {"a long output and another command after it", prompt + "git pull\n" + log + "\n" + prompt,
         prompt + "git pull\n" + log + "\n" + prompt + "systemctl restart site\n" + prompt +
             "journalctl -u site -n 5\nStarted Gunicorn\nListening at: http://127.0.0.1:8000",
         true},
        {"two messages in one chat", chrome.arg("Are you coming to lunch today?"),
         chrome.arg("The build on main is green again"), true},
        {"two notifications of one app", "Chat · now\nAnna Berg\nAre you coming to lunch today?",
         "Chat · now\nBen Okafor\nThe slides are in the shared folder", true},
        {"one form filled in twice", form.arg("Alice Martin", "alice@example.org", "Acme", "Please call me back"),
         form.arg("Bob Chen", "bob@example.com", "Initech", "Send me the price list"), true},

        {"two receipts of one shop", receipt.arg("10423", "2026-12-01 09:41", "16.20"),
         receipt.arg("10587", "2026-12-03 17:08", "19.40"), true},
        {"the same invoice with other numbers", "Invoice 1042\nTotal 1,250.00 EUR\nDue 2026-12-01",
         "Invoice 1187\nTotal 980.50 EUR\nDue 2027-01-15", true},
        {"a long output and a note of other words", log, "Buy oat milk and coffee beans", true},
        {"a long invoice page with another number, date and total", invoice.arg("2026-0412", "2026-12-01", "1,346.70"),
         invoice.arg("2026-0587", "2026-12-03", "1,512.30"), true},
        {"a long invoice page with another total alone", invoice.arg("2026-0412", "2026-12-01", "1,346.70"),
         invoice.arg("2026-0412", "2026-12-01", "1,512.30"), true},
        {"a long page with another rating", product.arg("4.5"), product.arg("3.9"), true},
        {"a boarding pass with another seat", boarding.arg("14A", "B22"), boarding.arg("27C", "B22"), true},
        {"a boarding pass with another gate", boarding.arg("14A", "B22"), boarding.arg("14A", "D7"), true},
        {"a boarding pass with another gate of the same shape", boarding.arg("14A", "B22"),
         boarding.arg("14A", "C31"), true},

        {"the same note", "Buy oat milk and coffee beans", "Buy oat milk and coffee beans", false},
        {"line breaks and case read otherwise", "Buy oat milk\nand coffee beans", "buy oat milk and Coffee Beans",
         false},
        {"letters misread", "Invoice for the modern kitchen, delivered in December",
         "lnvoice for the rnodern kitcben, delivcred in Decernber", false},
        {"stray marks read from icons and borders", "| Buy oat milk and coffee beans ©", "Buy oat milk and coffee beans e",
         false},
        {"a receipt with digits read as their look-alikes", receipt.arg("10423", "2026-12-01 09:41", "16.20"),
         receipt.arg("10428", "2026-12-01 09:41", "16.26"), false},
        {"a page with another time on the panel's clock", "Thu 17 Dec 14:05\n" + log, "Thu 17 Dec 14:17\n" + log,
         false},
        {"words broken at a line's end and misread short words", log,
         QString(log).replace("Enumerating", "Enumer-\nating").replace("the", "tho").replace("Counting", "Count ing"),
         false},
        {"lines lost in one reading and a stray word found in it", log + "\n" + page,
         QString(log).replace("Fast-forward\n", "").replace("remote: Counting objects", "Terminal\nremote:") + "\n"
             + page,
         false},
        {"the same numbers read with letters for digits", "Total 1,250.00 EUR\nDisk 40G used 17G\n" + log,
         "Total 1,25O.00 EUR\nDisk 406 used 176\n" + log, false},
        {"the same terminal with another clock", prompt + "date\nWed Dec 16 06:41:02 UTC 2026\n" + log,
         prompt + "date\nWed Dec 16 06:42:17 UTC 2026\n" + log, false},
        {"a long invoice page with a digit read as its look-alike", invoice.arg("2026-0412", "2026-12-01", "1,346.70"),
         invoice.arg("2026-0412", "2026-12-01", "1,346.76"), false},
        {"a long invoice page with a border read as a digit before an amount",
         invoice.arg("2026-0412", "2026-12-01", "1,346.70"),
         invoice.arg("2026-0412", "2026-12-01", "1,346.70").replace("612.50", "1612.50"), false},
        {"log lines read with their time stamps whole and apart", stamps + log, stampsApart + log, false},
        {"log lines read apart, a border read as a digit before a stamp", stampsApart + log,
         QString(stampsApart).replace("44,230", "744,230") + log, false},
        {"a rating read with a comma for its point", product.arg("4.5"), product.arg("4,5"), false},
        {"a seat read with a look-alike", boarding.arg("14A", "B22"), boarding.arg("I4A", "B22"), false},
        {"a seat read with another letter", boarding.arg("14A", "B22"), boarding.arg("14R", "B22"), false},
        {"a word cut at a cropped edge", log, QString(log).replace("insertions", "insert"), false},
        {"a line of a long text garbled under a mark", log,
         QString(log).replace("Unpacking objects", "Unpaekimg obiccts"), false},
        {"no text in one", "Buy oat milk and coffee beans", "", false},
        {"only numbers in one", "Buy oat milk and coffee beans", "12:30", false},
        {"no text in either", "", "", false},
    };
    // Each pair is checked in both orders, so otherText must give the same answer whichever text
    // comes first.
    for (const Pair &pair : pairs) {
        EXPECT_EQ(text_likeness::otherText(pair.a, pair.b), pair.other) << pair.name;
        EXPECT_EQ(text_likeness::otherText(pair.b, pair.a), pair.other) << pair.name << " (the other way)";
    }
}

TEST(TextLikenessTest, Words)
{
    // Words come out lowercased and sorted, with '#' before '%' before letters. A number becomes
    // '#' plus its digits without separators (1,250.00 gives #125000), a code mixing letters and
    // digits gets '%', and single letters, a lone digit and a dash are dropped.
    EXPECT_EQ(text_likeness::words("Café: 1,250.00 EUR — x2 a É 7"), (QStringList{"#125000", "%x2", "café", "eur"}));
    // Codes keep their digits as read: "14A" is not "I4A" until compared.
    EXPECT_EQ(text_likeness::words("Seat: 14A Gate B22 flight NW2417"),
              (QStringList{"%14a", "%b22", "%nw2417", "fiight", "gate", "seat"}));
    // The date loses its hyphens (2026-12-01 gives #20261201), while the clock times 09:41, 9:30
    // pm and 06:41:02 leave nothing behind, pm included.
    EXPECT_EQ(text_likeness::words("Due 2026-12-01, at 09:41 or 9:30 pm; 06:41:02 UTC"),
              (QStringList{"#20261201", "at", "due", "or", "utc"}));
    // Here a time with milliseconds vanishes, 4.5 keeps its point, 3/4 becomes #3.4, 45% loses its
    // sign and the lone 5 is dropped.
    EXPECT_EQ(text_likeness::words("06:12:44,101 INFO 4.5 of 5, 3/4 done, 45% 12"),
              (QStringList{"#12", "#3.4", "#4.5", "#45", "done", "info", "of"}));
    // Look-alike letters are folded as the words are made, so these two readings give identical
    // word lists.
    EXPECT_EQ(text_likeness::words("Invoice for the MODERN kitchen"), text_likeness::words("lnvoice for the rnodern kitchen"));
    // A time, a bar, a dash, a symbol and one digit give no words at all, which is why a text of
    // only numbers compares like an empty one.
    EXPECT_TRUE(text_likeness::words(" \n12:30 | - © 7").isEmpty());
}

// Numbers read otherwise tell nothing by themselves (a digit misread, a
// number cut at an edge), but one in place of another is what a picture that
// differs somewhere may differ by.
TEST(TextLikenessTest, NumbersInPlaceOfOthers)
{
    // %1 is the figure that varies; the visit and revenue figures stay fixed unless a row edits
    // them.
    const QString card = QStringLiteral("Weekly overview\nVisits\n1,204\nAverage session\n%1 min\nRevenue\n3,915");
    // %1 is the travel day and %2 the seat number, both plain numbers.
    const QString ticket = QStringLiteral("Travel date: %1 Dec 2026\nCoach C Seat %2\nValid only on the train shown");
    // A figure replaced by another counts, even when the two look alike (11 and 17) or when an
    // amount is cut to its tail (3,915 to 915). A figure present on one side only, a clock time or
    // misread words around the same figures does not count.
    const Pair pairs[] = {
        {"another figure on a card", card.arg("37"), card.arg("41"), true},
        {"another date and seat of a ticket, each a look-alike", ticket.arg("18", "11"), ticket.arg("19", "17"), true},
        {"an amount cut at a cropped edge", card.arg("37"), QString(card.arg("37")).replace("3,915", "915"), true},
        {"the same figures", card.arg("37"), card.arg("37"), false},
        {"a figure read in one text only", card.arg("37"), card.arg(""), false},
        {"a clock that moved on", card.arg("37") + "\n14:05", card.arg("37") + "\n14:17", false},
        {"words misread around the same numbers", ticket.arg("18", "11"),
         QString(ticket.arg("18", "11")).replace("train", "traim"), false},
    };
    for (const Pair &pair : pairs) {
        // Both texts are reduced to word lists first, since otherNumbers and otherWords compare
        // lists, not raw text.
        const QStringList a = text_likeness::words(pair.a);
        const QStringList b = text_likeness::words(pair.b);
        EXPECT_EQ(text_likeness::otherNumbers(a, b), pair.other) << pair.name;
        EXPECT_EQ(text_likeness::otherNumbers(b, a), pair.other) << pair.name << " (the other way)";
        // Every pair here differs at most in its numbers or in misread words, so otherWords must
        // see no difference even where otherNumbers does.
        EXPECT_FALSE(text_likeness::otherWords(a, b)) << pair.name << ": no evidence by itself";
    }
}
