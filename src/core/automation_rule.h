// A user's automation rule (tag, project, favourite or file the shots whose text
// or source matches) and its strict JSON form, as kept in the settings.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

struct AutomationRule {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("New Rule");
    QString containsText;
    QString source;
    QString tag;
    QString project;
    bool favorite = false;
    bool fileToLibrary = false;
    bool enabled = true;

    bool operator==(const AutomationRule &) const = default;

    // All nine keys, blank texts and false values included.
    QJsonObject toJson() const;
    // Needs all nine keys with their JSON types and a canonical UUID; no defaults
    // fill in. Other keys are ignored.
    static std::optional<AutomationRule> fromJson(const QJsonObject &object);
};

size_t qHash(const AutomationRule &rule, size_t seed = 0);

namespace automation_rules {
// A JSON array of rule objects.
QByteArray encode(const QList<AutomationRule> &rules);
// Absent when the data is not such an array or any element fails to decode:
// one bad rule makes the whole list unreadable.
std::optional<QList<AutomationRule>> decode(const QByteArray &json);
} // namespace automation_rules
