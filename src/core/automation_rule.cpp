/*
 * Converts automation rules to and from JSON and hashes them for Qt containers. toJson writes
 * every field under a fixed key. fromJson accepts an object only when each of those keys holds a
 * value of the matching JSON type and the id is a canonical hyphenated UUID, so reading back what
 * toJson wrote gives an equal rule. encode and decode do the same for a compact JSON array, and
 * decode fails as a whole on any element that is not a valid rule object.
 */
#include "automation_rule.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cctype>

namespace {

// 8-4-4-4-12 hexadecimal digits; QUuid alone would also take braces.
bool isCanonicalUuid(const QString &text)
{
    // Example: "123e4567-e89b-12d3-a456-426614174000" passes; the same text with braces (38
    // characters) or without hyphens (32) fails on length.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (c.unicode() > 0x7f || !std::isxdigit(c.unicode())) {
            return false;
        }
    }
    return true;
}

std::optional<QString> stringAt(const QJsonObject &object, const char *key)
{
    // A missing key gives an undefined value, which is not a string, so absence and a wrong type
    // both return nothing.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolAt(const QJsonObject &object, const char *key)
{
    // Only a JSON true or false counts; 0, 1 or "true" do not.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace

QJsonObject AutomationRule::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("name"), name},
        {QStringLiteral("containsText"), containsText},
        {QStringLiteral("source"), source},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("project"), project},
        {QStringLiteral("favorite"), favorite},
        {QStringLiteral("fileToLibrary"), fileToLibrary},
        {QStringLiteral("enabled"), enabled},
    };
}

std::optional<AutomationRule> AutomationRule::fromJson(const QJsonObject &object)
{
    const auto id = stringAt(object, "id");
    const auto name = stringAt(object, "name");
    const auto containsText = stringAt(object, "containsText");
    const auto source = stringAt(object, "source");
    const auto tag = stringAt(object, "tag");
    const auto project = stringAt(object, "project");
    const auto favorite = boolAt(object, "favorite");
    const auto fileToLibrary = boolAt(object, "fileToLibrary");
    const auto enabled = boolAt(object, "enabled");
    // No key falls back to a default: one absent or mistyped key rejects the rule.
    if (!id || !name || !containsText || !source || !tag || !project || !favorite || !fileToLibrary || !enabled)
        return std::nullopt;
    if (!isCanonicalUuid(*id))
        return std::nullopt;
    AutomationRule rule;
    // The check above has already excluded the other forms that fromString would take, such as
    // braces.
    rule.id = QUuid::fromString(*id);
    rule.name = *name;
    rule.containsText = *containsText;
    rule.source = *source;
    rule.tag = *tag;
    rule.project = *project;
    rule.favorite = *favorite;
    rule.fileToLibrary = *fileToLibrary;
    rule.enabled = *enabled;
    return rule;
}

size_t qHash(const AutomationRule &rule, size_t seed)
{
    // Each field's own qHash is mixed into the running value, starting from the seed; the nine
    // fields are the same ones the defaulted operator== compares, so equal rules hash equally.
    QtPrivate::QHashCombine combine;
    size_t h = seed;
    h = combine(h, rule.id);
    h = combine(h, rule.name);
    h = combine(h, rule.containsText);
    h = combine(h, rule.source);
    h = combine(h, rule.tag);
    h = combine(h, rule.project);
    h = combine(h, rule.favorite);
    h = combine(h, rule.fileToLibrary);
    h = combine(h, rule.enabled);
    return h;
}

namespace automation_rules {

QByteArray encode(const QList<AutomationRule> &rules)
{
    QJsonArray array;
    for (const AutomationRule &rule : rules)
        array.append(rule.toJson());
    // Compact output has no whitespace; an empty list encodes as "[]".
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<AutomationRule>> decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error, or any top-level value other than an array, rejects the data.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<AutomationRule> rules;
    for (const QJsonValue &element : document.array()) {
        // An empty array decodes to an empty list, while a single non-object element fails the
        // whole decode.
        if (!element.isObject())
            return std::nullopt;
        std::optional<AutomationRule> rule = AutomationRule::fromJson(element.toObject());
        if (!rule)
            return std::nullopt;
        rules.append(*rule);
    }
    return rules;
}

} // namespace automation_rules
