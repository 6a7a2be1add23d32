/*
 * Checks detected::items, which scans text under a locale and a reference time for links, e-mail
 * addresses, phone numbers, postal addresses and dates, along with DetectedItem's kind names and
 * identity and detected::mapSearch. The helper find fixes the reference time and a default locale.
 * summary reduces results to "Kind:text" strings, so one list comparison checks which items
 * appear, their text and their order. urlOf shows an item's URL fully encoded. Tables of rows
 * cover many inputs in one test and print the failing text.
 */
#include "core/detected.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

using Kind = DetectedItem::Kind;

// Reference moment, Monday 10 March 2025 09:00. Relative words and yearless dates resolve against
// it: "yesterday at 12am" becomes 9 March 00:00, and "due Mar 3" takes the year 2025.
const QDateTime now(QDate(2025, 3, 10), QTime(9, 0));

// en_US decides the phone region and the month-first reading of slashed dates. Text is read as
// UTF-8 so literals such as "Hauptstraße" and emoji arrive intact.
QList<DetectedItem> find(const char *text, const char *locale = "en_US")
{
    return detected::items(QString::fromUtf8(text), QLocale(QString::fromLatin1(locale)), now);
}

// "Kind:text" per item, for compact expectations.
QStringList summary(const QList<DetectedItem> &items)
{
    QStringList lines;
    for (const DetectedItem &item : items)
        lines.append(DetectedItem::rawValue(item.kind) + QLatin1Char(':') + item.text);
    return lines;
}

QString urlOf(const DetectedItem &item)
{
    // Full encoding makes percent escapes compare exactly. "-" marks an item that has no URL at
    // all.
    return item.url ? item.url->toString(QUrl::FullyEncoded) : QStringLiteral("-");
}

} // namespace

TEST(DetectedTest, KindsAndIdentity)
{
    // Each of the five names must round-trip through kindFromRawValue and rawValue.
    const QStringList raw = {"Link", "Email", "Phone", "Address", "Date"};
    for (const QString &name : raw) {
        const auto kind = DetectedItem::kindFromRawValue(name);
        ASSERT_TRUE(kind.has_value()) << name.toStdString();
        EXPECT_EQ(DetectedItem::rawValue(*kind), name);
    }
    // Lookup is case-sensitive ("link" fails) and takes no aliases ("URL" fails).
    EXPECT_FALSE(DetectedItem::kindFromRawValue("link").has_value());
    EXPECT_FALSE(DetectedItem::kindFromRawValue("URL").has_value());
    const DetectedItem link{Kind::link, "https://example.com", QUrl("https://example.com"), std::nullopt};
    // The id joins the raw kind name and the matched text with '|'. Changing the kind changes it,
    // but a different url does not.
    EXPECT_EQ(link.id(), "Link|https://example.com");
    DetectedItem address = link;
    address.kind = Kind::address;
    EXPECT_NE(address.id(), link.id());
    DetectedItem later = link;
    later.url = QUrl("https://example.com/other");
    // operator== also compares url, so two items can be unequal yet share one id.
    EXPECT_NE(later, link);
    EXPECT_EQ(later.id(), link.id());
}

TEST(DetectedTest, WhatIsFound)
{
    struct Row {
        const char *text;
        QStringList items;
    };
    const Row rows[] = {
        {"", {}},
        {"Nothing to act on in this line.", {}},
        {"mail ann.lee+news@example.com today", {"Email:ann.lee+news@example.com"}},
        {"see https://example.com/docs and https://example.com/docs again", {"Link:https://example.com/docs"}},
        {"(https://en.example.org/wiki/Foo_(bar)), then.", {"Link:https://en.example.org/wiki/Foo_(bar)"}},
        {"Visit www.Example.org, or example.co.uk/path.", {"Link:http://www.example.org",
                                                           "Link:http://example.co.uk/path"}},
        {"ftp://files.example.net/a.zip", {"Link:ftp://files.example.net/a.zip"}},
        // File names and version numbers are not links.
        {"shot.png v1.2.3 report.pdf", {}},
        // Only web links, mail and telephone addresses are ever yielded.
        {"file:///etc/passwd javascript:alert(1) ssh://host.example data:text/html,hi smb://server/share", {}},
        {"call +1 650 253 0000 now", {"Phone:+1 650 253 0000"}},
        {"(650) 253-0000", {"Phone:(650) 253-0000"}},
        {"1600 Amphitheatre Parkway, Mountain View, CA 94043",
         {"Address:1600 Amphitheatre Parkway, Mountain View, CA 94043"}},
        {"1600 Amphitheatre Parkway\nMountain View, CA 94043\nOpen now",
         {"Address:1600 Amphitheatre Parkway\nMountain View, CA 94043"}},
        {"10 Downing Street, London SW1A 2AA", {"Address:10 Downing Street, London SW1A 2AA"}},
        {"Hauptstraße 5, 10115 Berlin", {"Address:Hauptstraße 5, 10115 Berlin"}},
        // A capitalised next line is not taken as a town without a state or code.
        {"221B Baker Street\nSettings General", {"Address:221B Baker Street"}},
        {"March 3, 2025 at 5:30 pm", {"Date:March 3, 2025 at 5:30 pm"}},
        {"12/25/2024 and 2024-01-31T10:30", {"Date:12/25/2024", "Date:2024-01-31T10:30"}},
        {"Monday, March 10 at 10:00", {"Date:Monday, March 10 at 10:00"}},
        {"3rd of April", {"Date:3rd of April"}},
        {"tomorrow at 9am, Tonight at 8:00", {"Date:tomorrow at 9am", "Date:Tonight at 8:00"}},
        // Relative words need a time; impossible dates are no dates.
        {"see you tomorrow", {}},
        {"02/30/2024", {}},
        // Text order across kinds; a link keeps an e-mail-like part to itself.
        {"Call (650) 253-0000 or write to a@example.com, https://x.example.com/?to=b@example.com",
         {"Phone:(650) 253-0000", "Email:a@example.com", "Link:https://x.example.com/?to=b@example.com"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(summary(find(row.text)), row.items) << row.text;
}

TEST(DetectedTest, AddressesAndUrls)
{
    {
        const auto items = find("write to bo@example.org");
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].kind, Kind::email);
        EXPECT_EQ(items[0].text, "bo@example.org");
        // An e-mail item links through a mailto: URL made from the matched text.
        EXPECT_EQ(urlOf(items[0]), "mailto:bo@example.org");
        EXPECT_FALSE(items[0].date.has_value());
    }
    {
        const auto items = find("Tel. +44 20 7946 0958");
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].text, "+44 20 7946 0958");
        // The "Tel." prefix stays out of the text, and the tel: URL drops the spaces but keeps the
        // plus sign.
        EXPECT_EQ(urlOf(items[0]), "tel:+442079460958");
    }
    {
        const QString address = QStringLiteral("100 Main Street, Suite #5, Springfield, IL 62701");
        // Called directly so the address's map-search URL can be taken apart.
        const auto items = detected::items(address, QLocale("en_US"), now);
        ASSERT_EQ(items.size(), 1);
        ASSERT_TRUE(items[0].url.has_value());
        const QUrl url = *items[0].url;
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.path(), "/");
        EXPECT_FALSE(url.hasFragment());
        // The whole address travels, decoded, in the single q parameter.
        EXPECT_EQ(QUrlQuery(url).queryItemValue("q", QUrl::FullyDecoded), address);
        // Space, comma and '#' are escaped as %20, %2C and %23, so "Suite #5" cannot start a
        // fragment.
        EXPECT_TRUE(urlOf(items[0]).endsWith("?q=100%20Main%20Street%2C%20Suite%20%235%2C%20Springfield%2C%20IL%2062701"));
    }
    {
        // A plus sign must not turn into a space, nor an ampersand into a second item.
        const QString place = QStringLiteral("Unit 4+5 & Co, Straße 1");
        const auto url = detected::mapSearch(place);
        ASSERT_TRUE(url.has_value());
        const QString encoded = url->toString(QUrl::FullyEncoded);
        // '+' must appear as %2B, because a decoder would read a bare '+' as a space.
        EXPECT_TRUE(encoded.contains("4%2B5")) << encoded.toStdString();
        EXPECT_TRUE(encoded.contains("%26")) << encoded.toStdString();
        const QUrlQuery query(*url);
        EXPECT_EQ(query.queryItems().size(), 1);
        // '&' is escaped as %26, so the query still holds one item that decodes back to the place.
        EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), place);
    }
}

TEST(DetectedTest, DatesResolveInLocalTime)
{
    struct Row {
        const char *text, *locale;
        QDateTime date;
    };
    // A date without a time resolves to noon. Day and month order follows the locale, so
    // "05/12/2024" is 12 May under en_US and 5 December under en_GB. "12am" is midnight and "12:05
    // PM" just after noon.
    const Row rows[] = {
        {"March 3, 2024 at 5:30 pm", "en_US", QDateTime(QDate(2024, 3, 3), QTime(17, 30))},
        {"due Mar 3", "en_US", QDateTime(QDate(2025, 3, 3), QTime(12, 0))},
        {"05/12/2024", "en_US", QDateTime(QDate(2024, 5, 12), QTime(12, 0))},
        {"05/12/2024", "en_GB", QDateTime(QDate(2024, 12, 5), QTime(12, 0))},
        {"12.05.24 14:15", "de_DE", QDateTime(QDate(2024, 5, 12), QTime(14, 15))},
        {"3. März 2024", "de_DE", QDateTime(QDate(2024, 3, 3), QTime(12, 0))},
        {"2024/01/31", "ja_JP", QDateTime(QDate(2024, 1, 31), QTime(12, 0))},
        {"yesterday at 12am", "en_US", QDateTime(QDate(2025, 3, 9), QTime(0, 0))},
        {"today 12:05 PM", "en_US", QDateTime(QDate(2025, 3, 10), QTime(12, 5))},
    };
    for (const Row &row : rows) {
        const auto items = find(row.text, row.locale);
        ASSERT_EQ(items.size(), 1) << row.text << " " << row.locale;
        EXPECT_EQ(items[0].kind, Kind::date) << row.text;
        // Date items carry a date and never a URL.
        EXPECT_FALSE(items[0].url.has_value()) << row.text;
        ASSERT_TRUE(items[0].date.has_value()) << row.text;
        EXPECT_EQ(*items[0].date, row.date) << row.text << " " << row.locale;
    }
}

TEST(DetectedTest, PhoneRegionFollowsTheLocale)
{
    // The national number "030 1234567" is only read with a German region.
    EXPECT_EQ(summary(find("Ruf an: 030 1234567", "de_DE")), QStringList{"Phone:030 1234567"});
    // Under en_US the same number is not a valid number, so nothing is found.
    EXPECT_EQ(summary(find("Ruf an: 030 1234567", "en_US")), QStringList());
    // Without a region only international numbers are found.
    EXPECT_EQ(summary(find("+49 30 1234567 or 030 1234567", "C")), QStringList{"Phone:+49 30 1234567"});
}

// Emoji sit directly against a link and an e-mail address and between other items, to test cutting
// at UTF-16 positions.
TEST(DetectedTest, PositionsSurviveCombiningMarksAndAstralCharacters)
{
    // Emoji and mathematical letters are two UTF-16 units (four UTF-8 bytes);
    // a combining accent is one unit. Every item's text must be cut exactly.
    const auto items = find("\U0001F600 cafe\u0301 \U0001D400 call +1 650 253 0000 \U0001F4DE or "
                            "\U0001F600https://example.com/\u00FCber \u00E9\u0301 ann@example.com\U0001F600 "
                            "March 3, 2025 \U0001F600");
    // The link's "ü" comes back percent-encoded as its UTF-8 bytes, and the emoji after the e-mail
    // address is not part of it.
    EXPECT_EQ(summary(items), (QStringList{"Phone:+1 650 253 0000", "Link:https://example.com/%C3%BCber",
                                           "Email:ann@example.com", "Date:March 3, 2025"}));
}
