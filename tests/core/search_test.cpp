#include "core/database.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_home.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::open(home.path(QStringLiteral("data/Lumbrix/lumbrix.sqlite")));
        ASSERT_TRUE(db);
        invoice = add("/s/a.png", "Invoice 2024\nTotal due 120 EUR", "", {});
        oldInvoice = add("/s/b.png", "Invoice 2019 archive", "", {});
        report = add("/s/c.png", "Quarterly report 2024", "", {});
        noted = add("/s/d.png", "", "call the invoicing team", {});
        tagged = add("/s/invoices-folder.png", "", "", {"finance"});
    }

    qint64 add(const char *path, const char *ocr, const char *note, const QStringList &tags)
    {
        Shot s;
        s.path = QString::fromUtf8(path);
        s.name = s.path.section(QLatin1Char('/'), -1);
        s.date = 1700000000;
        s.tags = tags;
        const qint64 id = db->insert(s);
        if (*ocr)
            db->setOCR(id, QString::fromUtf8(ocr), {});
        if (*note)
            db->setNote(id, QString::fromUtf8(note));
        return id;
    }

    testing_support::TempHome home;
    std::unique_ptr<Database> db;
    qint64 invoice = 0, oldInvoice = 0, report = 0, noted = 0, tagged = 0;
};

} // namespace

TEST(MatchExpressionTest, QueriesBecomeQuotedPrefixTerms)
{
    struct Row {
        const char *query;
        const char *expression; // null: no search at all
    };
    const Row rows[] = {
        {"", nullptr},
        {" \t  \t", nullptr},
        {"inv", "\"inv\"*"},
        {"  tax   \"2024\"  invoice\t", "\"tax\"* \"2024\"* \"invoice\"*"},
        {"say \"hello world\"", "\"say\"* \"hello\"* \"world\"*"},
        {"\"\"", "\"\"*"},
        {"a\"b", "\"ab\"*"},
        // Only spaces separate words; a tab inside the query stays part of its word.
        {"x\ty", "\"x\ty\"*"},
        {"\nline", "\"\nline\"*"},
        {"AND OR NOT", "\"AND\"* \"OR\"* \"NOT\"*"},
    };
    for (const Row &row : rows) {
        const QString expression = Database::matchExpression(QString::fromUtf8(row.query));
        if (!row.expression)
            EXPECT_TRUE(expression.isNull()) << row.query;
        else
            EXPECT_EQ(expression, QString::fromUtf8(row.expression)) << row.query;
    }
}

TEST_F(SearchTest, IDsMatchEveryPrefixInAnyIndexedColumn)
{
    struct Row {
        const char *query;
        std::optional<QSet<qint64>> expected;
    };
    const Row rows[] = {
        {" \t ", std::nullopt},
        {"zebra", QSet<qint64>{}},
        {"inv", QSet<qint64>{invoice, oldInvoice, noted, tagged}},
        {"inv 2024", QSet<qint64>{invoice}},
        {"  \"inv\"   \"2024\" ", QSet<qint64>{invoice}},
        {"INVOICE", QSet<qint64>{invoice, oldInvoice, tagged}},
        {"2024", QSet<qint64>{invoice, report}},
        {"fin", QSet<qint64>{tagged}},
        {"team call", QSet<qint64>{noted}},
        {"png", QSet<qint64>{invoice, oldInvoice, report, noted, tagged}},
        // A query of nothing but quotes is a search that finds nothing, not "no search".
        {"\"\"", QSet<qint64>{}},
        {"\"", QSet<qint64>{}},
        // Operators of the match language are words like any other.
        {"invoice OR report", QSet<qint64>{}},
        {"NOT", QSet<qint64>{}},
        {"due*", QSet<qint64>{invoice}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(db->searchIDs(QString::fromUtf8(row.query)), row.expected) << row.query;
}

TEST_F(SearchTest, SnippetsComeFromTheRecognisedTextOnly)
{
    const QHash<qint64, QString> snippets = db->searchSnippets(QStringLiteral("inv"));
    EXPECT_EQ(snippets.keys().size(), 2);
    EXPECT_EQ(snippets.value(invoice), QString::fromUtf8("\u0002Invoice\u0003 2024\nTotal due 120 EUR"));
    EXPECT_EQ(snippets.value(oldInvoice), QString::fromUtf8("\u0002Invoice\u0003 2019 archive"));
    EXPECT_FALSE(snippets.contains(noted)) << "matched through its note: no snippet";
    EXPECT_FALSE(snippets.contains(tagged)) << "matched through its name: no snippet";
    EXPECT_TRUE(db->searchSnippets(QStringLiteral("  ")).isEmpty());

    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    const qint64 id = add("/s/long.png", "", "", {});
    db->setOCR(id, longText + QStringLiteral("needle ") + longText, {});
    const QString cut = db->searchSnippets(QStringLiteral("needle")).value(id);
    EXPECT_TRUE(cut.startsWith(QString::fromUtf8("…"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QString::fromUtf8("…"))) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QString::fromUtf8("\u0002needle\u0003")));
}

TEST_F(SearchTest, TextEntryFollowsTheWritesThatChangeIt)
{
    EXPECT_TRUE(db->setFavorite(report, true));
    EXPECT_TRUE(db->setShownName(report, QStringLiteral("Spreadsheet")));
    EXPECT_EQ(db->searchIDs(QStringLiteral("spreadsheet")), QSet<qint64>{}) << "the shown name is not indexed";
    EXPECT_TRUE(db->setNote(report, QStringLiteral("for the board")));
    EXPECT_EQ(db->searchIDs(QStringLiteral("board")), QSet<qint64>{report});
    EXPECT_TRUE(db->setTags(report, {QStringLiteral("quarterly-board")}));
    EXPECT_EQ(db->searchIDs(QStringLiteral("quarterly")), QSet<qint64>{report});
    EXPECT_TRUE(db->setPath(report, QStringLiteral("/lib/Summary.png"), true));
    EXPECT_EQ(db->searchIDs(QStringLiteral("summary")), QSet<qint64>{report});
    EXPECT_EQ(db->searchIDs(QStringLiteral("c.png")), QSet<qint64>{}) << "the old name left the index";
    EXPECT_TRUE(db->setApp(report, QStringLiteral("LibreOffice Calc"), QString(), true));
    EXPECT_EQ(db->searchIDs(QStringLiteral("libre calc")), QSet<qint64>{report});
    EXPECT_TRUE(db->remove(report, false));
    EXPECT_EQ(db->searchIDs(QStringLiteral("libre")), QSet<qint64>{});
}

TEST_F(SearchTest, ASearchWithTheFirstExcerptsFindsWhatTheTwoQueriesFind)
{
    // Shots spread over a longer range of ids than one pass makes excerpts
    // for: those asked for first are covered, the far ones are left to the
    // excerpt query.
    QList<qint64> spread;
    for (int i = 0; i < 600; ++i) {
        const QByteArray path = "/t/" + QByteArray::number(i) + ".png";
        spread.append(add(path.constData(), i % 3 ? "invoice total" : "report", "", {}));
    }
    const QList<qint64> near = {invoice, report, oldInvoice, noted};
    struct Row {
        const char *query;
        QList<qint64> excerptsOf;
    };
    const Row rows[] = {
        {"inv", near},
        {"invoice t", near},
        {"i", spread},
        {"i", {spread.last(), spread.first(), spread[spread.size() - 2]}},
        {"zebra", near},
        {"inv", {}},
    };
    for (const Row &row : rows) {
        const QString query = QString::fromUtf8(row.query);
        const std::optional<Database::Found> found = db->search(query, row.excerptsOf);
        ASSERT_TRUE(found) << row.query;
        EXPECT_EQ(std::optional(QSet<qint64>(found->ids.begin(), found->ids.end())), db->searchIDs(query)) << row.query;
        // Every shot covered matches, and its excerpt is the excerpt query's.
        const QHash<qint64, QString> excerpts = db->searchSnippets(query, found->covered);
        EXPECT_EQ(found->snippets, excerpts) << row.query;
        for (const qint64 id : found->covered)
            EXPECT_TRUE(found->ids.contains(id)) << row.query;
        // The first asked for that matches is always covered; the range is
        // short and takes them in the order asked.
        for (const qint64 id : row.excerptsOf) {
            if (found->ids.contains(id)) {
                EXPECT_TRUE(found->covered.contains(id)) << row.query;
                break;
            }
        }
        if (!found->covered.isEmpty()) {
            const auto [low, high] = std::minmax_element(found->covered.begin(), found->covered.end());
            EXPECT_LT(*high - *low, 256) << row.query;
        }
    }
    // The first of the far ones, asked first, is covered; the first of the
    // library, 600 ids away, is not.
    const std::optional<Database::Found> far = db->search(QStringLiteral("i"), {spread.last(), spread.first()});
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->covered.contains(spread.last()));
    EXPECT_FALSE(far->covered.contains(spread.first()));
    EXPECT_FALSE(db->search(QStringLiteral("  "), near));
}
