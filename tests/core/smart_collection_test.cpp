#include "core/smart_collection.h"

#include <QSet>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

Shot recognised(const QString &ocr, const QString &shownName = QString())
{
    Shot s;
    s.ocr = ocr;
    s.ocrDone = true;
    s.shownName = shownName;
    return s;
}

// n words separated by assorted white space, line breaks included.
QString words(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("word%1").arg(i) + (i % 7 == 6 ? QStringLiteral("\n") : QStringLiteral(" \t "));
    return text;
}

QStringList collectionsOf(const Shot &shot)
{
    QStringList names;
    for (const SmartCollection c : SmartCollection::allCases()) {
        if (c.matches(shot))
            names.append(c.rawValue());
    }
    return names;
}

} // namespace

TEST(SmartCollectionTest, RawValuesAndOrder)
{
    const QStringList raw = {"receipts", "code", "conversations", "errors", "tickets", "documents"};
    const QList<SmartCollection> all = SmartCollection::allCases();
    ASSERT_EQ(all.size(), raw.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), raw[i]);
        EXPECT_EQ(all[i].id(), raw[i]);
        EXPECT_EQ(SmartCollection::fromRawValue(raw[i]), all[i]);
    }
    EXPECT_FALSE(SmartCollection::fromRawValue("Receipts").has_value());
    EXPECT_FALSE(SmartCollection::fromRawValue("").has_value());
    EXPECT_EQ((QSet<SmartCollection>{SmartCollection::code, SmartCollection::code, SmartCollection::errors}).size(), 2);
}

TEST(SmartCollectionTest, KeywordCollections)
{
    struct Row {
        const char *ocr;
        QStringList collections;
    };
    const Row rows[] = {
        {"", {}},
        {"import Foundation {", {"code"}},
        {"{ }", {}},
        {"};", {}},
        {"let x = 1; var y", {"code"}},
        {"letter\nvariable", {}},
        {"Reply\nMessage", {"conversations"}},
        {"Reply", {}},
        {"CRASH", {"errors"}},
        {"Build FAILED", {"errors"}},
        {"see ABC-123 now", {"tickets"}},
        {"abc-1234567", {"tickets"}},
        {"a-123", {}},
        {"abcdefghi-1", {}},
        {"abcdefgh-12345678", {}},
        {"Issue\nStatus\nPriority", {"tickets"}},
        {"Issue\nStatus", {}},
        // A combining mark is part of the word: no boundary before the hyphen.
        {"abc\u0301-123", {}},
        // Digits outside the basic plane are digits.
        {"ab-\U0001D7CF\U0001D7D0", {"tickets"}},
        {"Error in message reply { import x", {"code", "conversations", "errors"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(collectionsOf(recognised(QString::fromUtf8(row.ocr))), row.collections) << row.ocr;
}

TEST(SmartCollectionTest, UnfinishedRecognitionIsInNoCollection)
{
    Shot s = recognised("receipt\nsubtotal $10.00\ntotal $12.00\nvisa\nimport x {\nerror reply message");
    ASSERT_EQ(collectionsOf(s), (QStringList{"receipts", "code", "conversations", "errors"}));
    s.ocrDone = false;
    EXPECT_EQ(collectionsOf(s), QStringList());
    EXPECT_FALSE(receipt_classifier::matches(s));
}

TEST(SmartCollectionTest, DocumentsNeedADocumentApplicationAnd35Words)
{
    struct Row {
        QString ocr;
        QString shownName;
        QString appName, bundleID;
        bool trusted;
        bool document;
    };
    const Row rows[] = {
        {words(35), "Preview", "", "", false, true},
        {words(34), "Preview", "", "", false, false},
        {words(35), "Desktop", "", "", false, false},
        {words(35), "", "", "", false, false},
        {words(35), "", "LibreOffice Writer", "libreoffice-writer", true, true},
        {words(35), "", "LibreOffice Writer", "libreoffice-writer", false, false},
        {words(35), "", "Evince", "org.gnome.Evince", true, false},
        {words(35), "", "Files", "com.apple.Pages", true, true},
    };
    for (const Row &row : rows) {
        Shot s = recognised(row.ocr, row.shownName);
        s.appName = row.appName;
        s.bundleID = row.bundleID;
        s.appAttributionTrusted = row.trusted;
        EXPECT_EQ(SmartCollection(SmartCollection::documents).matches(s), row.document)
            << row.shownName.toStdString() << "/" << row.appName.toStdString();
    }
}

TEST(SmartCollectionTest, ReceiptScoringAndGate)
{
    struct Row {
        const char *ocr;
        bool receipt;
    };
    const Row rows[] = {
        // S, T, N = 2: the gate passes but the score is 4.
        {"subtotal $10.00\ntotal $12.00", false},
        // ...adding a payment word makes the score 6.
        {"subtotal $10.00\ntotal $12.00\nvisa", true},
        {"Sub Total $10.00\nTOTAL $12.00\nPaid with card", true},
        // A count of shots is not a total.
        {"subtotal $1.00\ntotal shots 1,234.56\nvisa", false},
        {"subtotal $1.00\ntotal 1,234.56\nvisa", true},
        // The receipt word with three amount lines and a date: score 5.
        {"receipt\n$4.50\n$4.50\n$4.50\n01/02/2024", true},
        {"receipt\n$4.50\n$4.50\n01/02/2024", false},
        // Two amount lines suffice next to a payment or order phrase.
        {"receipt\n$4.50\n$4.50\norder #12", false}, // score 2 + 1 = 3
        {"invoice\nEUR 4,50\nGBP 4.50\ninvoice no. 7\n2024-01-31\nsold by Example", true},
        // Money on a line without a total does not make a total line.
        {"total\n$5.00\nsubtotal\n$4.00\nvisa", false},
        // A currency sign before a digit outside the basic plane is money.
        {"receipt\n\u20B9 \U0001D7D3\n\u20B9 \U0001D7D4\n\u20B9 \U0001D7D5\ncash", true},
        // "receipt" followed by a combining mark is not the word receipt.
        {"receipt\u0301\n$4.50\n$4.50\n$4.50\n01/02/2024", false},
        {"", false},
    };
    for (const Row &row : rows) {
        const Shot s = recognised(QString::fromUtf8(row.ocr));
        EXPECT_EQ(receipt_classifier::matches(s), row.receipt) << row.ocr;
        EXPECT_EQ(SmartCollection(SmartCollection::receipts).matches(s), row.receipt) << row.ocr;
    }
}

TEST(SmartCollectionTest, ReceiptsOnThisProgramsWindowNeedMore)
{
    struct Row {
        const char *ocr;
        bool ordinary, ownWindow;
    };
    const Row rows[] = {
        // R, N >= 3, D and O: score 6, no subtotal or tax line.
        {"receipt\n$1.00\n$2.00\n$3.00\n01/02/2024\norder #12", true, false},
        // R, S, X, T, N = 3 but no date, payment or order number.
        {"receipt\nsubtotal $10.00\ntax $1.00\ntotal $11.00", true, false},
        {"receipt\nsubtotal $10.00\ntax $1.00\ntotal $11.00\n01/02/2024", true, true},
        // No receipt word.
        {"subtotal $10.00\ntax $1.00\ntotal $11.00\nvisa", true, false},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf8(row.ocr);
        EXPECT_EQ(receipt_classifier::matches(recognised(text)), row.ordinary) << row.ocr;
        EXPECT_EQ(receipt_classifier::matches(recognised(text, "Lumbrix")), row.ownWindow) << row.ocr;
        // Recognised from the window's own menu lines as well as from a name.
        const QString window = QStringLiteral("open\nfinder\nimage\ntext\nredact\nno selection\n") + text;
        EXPECT_EQ(receipt_classifier::matches(recognised(window)), row.ownWindow) << row.ocr;
    }
}
