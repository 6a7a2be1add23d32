// Telephone numbers in free text, found with libphonenumber for the user's
// region; positions are in UTF-16 code units like every other analyser's.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace phone_numbers {

struct Found {
    qsizetype start = 0;
    qsizetype length = 0;
    // The number exactly as written in the text.
    QString text;

    bool operator==(const Found &) const = default;
};

// Two-letter region code of the locale's territory, "ZZ" when it has none
// (then only numbers written with their international prefix are found).
QString regionOf(const QLocale &locale);

// Valid numbers for the region, in text order.
QList<Found> find(const QString &text, const QString &regionCode);

} // namespace phone_numbers
