// The six keyword-driven views of the library (receipts, code, conversations,
// errors, tickets, documents); membership is decided from a shot each time.
#pragma once

#include "core/content_group.h"
#include "core/shot.h"
#include "core/text_match.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

class SmartCollection {
public:
    enum Value { receipts, code, conversations, errors, tickets, documents };

    constexpr SmartCollection(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Absent for a text that names no collection.
    static std::optional<SmartCollection> fromRawValue(const QString &rawValue);
    static QList<SmartCollection> allCases();

    // "receipts", "code", ...; also the identity and the persisted form.
    QString rawValue() const;
    QString id() const { return rawValue(); }

    bool matches(const Shot &shot) const;
    // The same with the shot's text prepared and its content group
    // (ContentGroup::forShot) worked out: what a pass over every collection
    // shares.
    bool matches(const Shot &shot, const text_match::LoweredText &text, const ContentGroup &group) const;
    // Whether any collection can hold the shot: only one with recognised text.
    static bool readsText(const Shot &shot);

private:
    Value m_value;
};

size_t qHash(SmartCollection collection, size_t seed = 0);

namespace receipt_classifier {
// Whether the shot's recognised text reads as a receipt or an invoice; a shot of
// this program's own window must make a stronger case.
bool matches(const Shot &shot);
bool matches(const Shot &shot, const text_match::LoweredText &text, const ContentGroup &group);
} // namespace receipt_classifier
