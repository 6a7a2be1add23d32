// Actionable pieces of a shot's recognised text (web links, e-mail addresses,
// phone numbers, street addresses and dates), each with what opening it opens.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>

struct DetectedItem {
    enum class Kind { link, email, phone, address, date };

    Kind kind = Kind::link;
    QString text;
    // Only http, https and ftp links, mailto, tel and the map search are ever
    // set; absent for dates and for numbers that form no address.
    std::optional<QUrl> url;
    std::optional<QDateTime> date;

    // Kind name, "|", text.
    QString id() const;

    bool operator==(const DetectedItem &) const = default;

    // "Link", "Email", "Phone", "Address", "Date".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &rawValue);
};

size_t qHash(const DetectedItem &item, size_t seed = 0);

namespace detected {

// Items in text order, each id once (the first occurrence wins), for the
// user's locale and the current time.
QList<DetectedItem> items(const QString &text);

// The same for a given locale (numeric date order, month names, the phone
// region) and a given now (relative words, dates without a year).
QList<DetectedItem> items(const QString &text, const QLocale &locale, const QDateTime &now);

// The web map search for a place: the map service's address with the place,
// fully percent-encoded, as its one query item "q".
std::optional<QUrl> mapSearch(const QString &place);

} // namespace detected
