#include "core/automation_rule.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject validObject()
{
    return QJsonObject{
        {"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"name", "Receipts"},
        {"containsText", "invoice"},
        {"source", ""},
        {"tag", "finance"},
        {"project", ""},
        {"favorite", false},
        {"fileToLibrary", true},
        {"enabled", true},
    };
}

} // namespace

TEST(AutomationRuleTest, NewRuleStartsWithTheDefaults)
{
    const AutomationRule a;
    const AutomationRule b;
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id) << "every new rule gets its own identity";
    EXPECT_EQ(a.name, QStringLiteral("New Rule"));
    EXPECT_TRUE(a.containsText.isEmpty() && a.source.isEmpty() && a.tag.isEmpty() && a.project.isEmpty());
    EXPECT_FALSE(a.favorite);
    EXPECT_FALSE(a.fileToLibrary);
    EXPECT_TRUE(a.enabled);
}

TEST(AutomationRuleTest, EncodesAllNineKeysAndRoundTrips)
{
    AutomationRule rule;
    rule.name = QStringLiteral("Tickets \"urgent\"");
    rule.source = QStringLiteral("Jira");
    rule.favorite = true;
    rule.enabled = false;
    const QJsonObject json = rule.toJson();
    EXPECT_EQ(json.keys(), QStringList({"containsText", "enabled", "favorite", "fileToLibrary", "id", "name",
                                        "project", "source", "tag"}));
    EXPECT_TRUE(json.value("tag").isString());
    EXPECT_TRUE(json.value("fileToLibrary").isBool());
    EXPECT_EQ(json.value("id").toString().size(), 36);

    const std::optional<AutomationRule> back = AutomationRule::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rule);
    EXPECT_EQ(qHash(*back), qHash(rule));

    const AutomationRule second;
    EXPECT_EQ(automation_rules::decode(automation_rules::encode({rule, second})),
              (QList<AutomationRule>{rule, second}));
    EXPECT_EQ(automation_rules::decode("[]"), QList<AutomationRule>{});
}

TEST(AutomationRuleTest, DecodingIsStrict)
{
    struct Row {
        const char *what;
        std::function<void(QJsonObject &)> change;
        bool decodes;
    };
    const Row rows[] = {
        {"valid", [](QJsonObject &) {}, true},
        {"lower-case id", [](QJsonObject &o) { o["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"; }, true},
        {"extra key", [](QJsonObject &o) { o["colour"] = "red"; }, true},
        {"no enabled", [](QJsonObject &o) { o.remove("enabled"); }, false},
        {"favorite as text", [](QJsonObject &o) { o["favorite"] = "true"; }, false},
        {"enabled as number", [](QJsonObject &o) { o["enabled"] = 1; }, false},
        {"no tag", [](QJsonObject &o) { o.remove("tag"); }, false},
        {"name null", [](QJsonObject &o) { o["name"] = QJsonValue(); }, false},
        {"project as number", [](QJsonObject &o) { o["project"] = 3; }, false},
        {"id not a uuid", [](QJsonObject &o) { o["id"] = "not-a-uuid"; }, false},
        {"id in braces", [](QJsonObject &o) { o["id"] = "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"; }, false},
        {"id without hyphens", [](QJsonObject &o) { o["id"] = "E621E1F8C36C495A93FC0C247A3E6E5F"; }, false},
        {"id with a non-hex digit", [](QJsonObject &o) { o["id"] = "G621E1F8-C36C-495A-93FC-0C247A3E6E5F"; }, false},
        {"id as number", [](QJsonObject &o) { o["id"] = 5; }, false},
    };
    for (const Row &row : rows) {
        QJsonObject object = validObject();
        row.change(object);
        const std::optional<AutomationRule> rule = AutomationRule::fromJson(object);
        EXPECT_EQ(rule.has_value(), row.decodes) << row.what;
        if (rule) {
            EXPECT_EQ(rule->id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
            EXPECT_EQ(rule->tag, QStringLiteral("finance"));
            EXPECT_TRUE(rule->fileToLibrary);
        }
    }
}

TEST(AutomationRuleTest, OneBadRuleMakesTheWholeListUnreadable)
{
    QJsonObject second = validObject();
    second.remove("tag");
    QJsonObject third = validObject();
    third["id"] = "0F4C1B2A-1111-4222-8333-444455556666";
    struct Row {
        const char *what;
        QByteArray json;
        bool decodes;
    };
    const Row rows[] = {
        {"second lacks tag", QJsonDocument(QJsonArray{validObject(), second, third}).toJson(), false},
        {"three good", QJsonDocument(QJsonArray{validObject(), third, validObject()}).toJson(), true},
        {"an element that is no object", QJsonDocument(QJsonArray{validObject(), 5}).toJson(), false},
        {"an object, not a list", QJsonDocument(validObject()).toJson(), false},
        {"not JSON", "[{", false},
        {"empty", "", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(automation_rules::decode(row.json).has_value(), row.decodes) << row.what;
}
