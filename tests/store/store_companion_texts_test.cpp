// The companion keeps only each shot's headline of its recognised text; what
// reads a text reads the whole of it from the catalogue.
#include "core/automation_rule.h"
#include "platform/desktop_services.h"
#include "store_keeping_fixture.h"

using namespace store_testing;

namespace {

class RecordingClipboard : public desktop::Clipboard {
public:
    QString text;
    QList<QStringList> table;
    void setText(const QString &value) override { text = value; }
    void setImage(const QImage &) override {}
    void setTable(const QList<QStringList> &rows) override { table = rows; }
    void setFile(const QString &) override {}
};

} // namespace

TEST_F(KeepingTest, TheCompanionKeepsHeadlinesAndReadsWholeTextsWhereTheyAreUsed)
{
    // The words that matter are past the first line.
    const QString report = QStringLiteral("Report\nthe longest line of this text\nName  Price\nTea   3.50\nsigned");
    const QString secret = QStringLiteral("Login\nyour token is 1234");
    const QString folder = library + "/2025/03";
    qint64 reportID = 0, secretID = 0;
    {
        auto db = Database::open(cataloguePath);
        ASSERT_TRUE(db);
        writePng(folder + "/report.png");
        writePng(folder + "/secret.png");
        reportID = insert(*db, folder, {.name = "report.png", .filed = true, .ocr = report});
        secretID = insert(*db, folder, {.name = "secret.png", .date = noon - 60, .filed = true, .ocr = secret});
        AutomationRule rule;
        rule.containsText = QStringLiteral("signed");
        rule.tag = QStringLiteral("signed");
        Settings settings(*suite);
        settings.setAutomationRules({rule});
        settings.setProtectSensitive(false);
    }
    auto clipboard = std::make_shared<RecordingClipboard>();
    StoreDependencies deps = keepingDependencies();
    deps.isMenuBarHelper = true;
    deps.clipboard = clipboard;
    Store companion(std::move(deps));
    settle();

    // What the companion holds.
    const Shot kept = shotWithID(companion, reportID);
    EXPECT_EQ(kept.ocr, QStringLiteral("Report"));
    EXPECT_EQ(shotWithID(companion, secretID).ocr, QStringLiteral("Login"));
    EXPECT_TRUE(companion.contentGroups().isEmpty());

    // The start-up's sensitivity check read the whole text, and wrote it.
    EXPECT_EQ(companion.database().shot(secretID)->sensitive, QStringList({"Token"}));
    EXPECT_EQ(companion.database().shot(secretID)->ocr, secret);

    // Copies.
    companion.copyText(kept);
    EXPECT_EQ(clipboard->text, report);
    companion.copyAsTable(kept);
    EXPECT_EQ(clipboard->table, QList<QStringList>({{"Name", "Price"}, {"Tea", "3.50"}}));

    // The rules.
    companion.applyAutomationRules();
    EXPECT_EQ(companion.database().shot(reportID)->tags, QStringList({"signed"}));

    // A filed name is made of the whole text, as the window's is.
    auto window = makeWindowStore();
    EXPECT_EQ(companion.libraryName(kept), window->libraryName(shotWithID(*window, reportID)));
    EXPECT_TRUE(companion.libraryName(kept).contains(QStringLiteral("longest line")));

    // A row read again after a change is kept as the library keeps the others.
    companion.setNote(QStringLiteral("note"), kept);
    ASSERT_TRUE(testing_support::waitFor([&] { return shotWithID(companion, reportID).note == "note"; }));
    EXPECT_EQ(shotWithID(companion, reportID).ocr, QStringLiteral("Report"));
}

TEST_F(KeepingTest, TheRulesPassOnAWorkerReadsTheCompanionsWholeTexts)
{
    const QString folder = library + "/2025/03";
    qint64 id = 0;
    {
        auto db = Database::open(cataloguePath);
        ASSERT_TRUE(db);
        writePng(folder + "/a.png");
        id = insert(*db, folder, {.name = "a.png", .filed = true, .ocr = "Title\nreceipt total"});
    }
    auto companion = makeWorkerStore();
    settle();
    AutomationRule rule;
    rule.containsText = QStringLiteral("receipt");
    rule.tag = QStringLiteral("receipts");
    companion->settings().setAutomationRules({rule});
    companion->applyAutomationRulesInBackground();
    EXPECT_TRUE(
        testing_support::waitFor([&] { return companion->database().shot(id)->tags == QStringList({"receipts"}); }));
}
