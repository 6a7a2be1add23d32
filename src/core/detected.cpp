/*
 * Finds the actionable pieces of a recognised text: web links, e-mail addresses, street addresses,
 * dates and phone numbers. Each finder scans the whole text with its own patterns and fills one
 * list of candidates, where each candidate is a stretch of the text plus the item built from it.
 * items() then goes through the lists in a fixed precedence order and keeps a candidate only if it
 * shares no text with one already kept. It then sorts the kept candidates into text order and
 * drops repeated ids. Date patterns depend on the locale; they are built once per locale name and
 * cached for the whole process under a mutex.
 */
#include "core/detected.h"

#include "platform/phone_numbers.h"
#include "platform/regex.h"

#include <QHash>
#include <QHashFunctions>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

using Kind = DetectedItem::Kind;

// A free-text place search; the address goes in as the one query item "q".
const char mapSearchBase[] = "https://maps.google.com/?q=";

// The range is the stretch of text the item claims; items() uses it to settle overlaps and to
// order the results. The item is what is returned.
struct Candidate {
    regex::Range range;
    DetectedItem item;
};

// ---------------------------------------------------------------- links

// Only these schemes are ever turned into something the desktop opens:
// recognised text comes from any image, and a file: or javascript: address
// in it must stay text.
bool isOpenableWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

const regex::Pattern &schemeLink()
{
    // The match stops at whitespace, angle brackets and double quotes. Trailing sentence
    // punctuation is still inside the match here and is trimmed afterwards by linkLength.
    static const regex::Pattern pattern(QStringLiteral("(?i)\\b(?:https?|ftp)://[^\\s<>\"]+"));
    return pattern;
}

const regex::Pattern &wwwLink()
{
    static const regex::Pattern pattern(
        QStringLiteral("(?i)(?<![\\w.@/-])www\\.[a-z0-9-]+(?:\\.[a-z0-9-]+)+(?:[/?#][^\\s<>\"]*)?"));
    return pattern;
}

// A bare domain is only taken with a common ending, so that file names such
// as "shot.png" or version numbers are not read as links.
const regex::Pattern &bareDomainLink()
{
    // A label starts and ends with a letter or digit. The ending must not be followed by a word
    // character or a hyphen, so "shot.png" and "a.community" give no match.
    static const regex::Pattern pattern(QStringLiteral(
        "(?i)(?<![\\w.@/-])(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+"
        "(?:com|org|net|edu|gov|io|dev|app|co|ai|me|info|biz|uk|de|fr|nl|eu|ca|au|us|ch|at|se|no|es|it|pl|be|jp)"
        "(?![\\w-])(?:[/?#][^\\s<>\"]*)?"));
    return pattern;
}

const regex::Pattern &emailAddress()
{
    static const regex::Pattern pattern(QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"));
    return pattern;
}

// Sentence punctuation after a link is not part of it; a closing bracket is,
// when the link opened one.
qsizetype linkLength(QStringView link)
{
    qsizetype n = link.size();
    while (n > 0) {
        const QChar c = link[n - 1];
        if (QStringView(u".,;:!?'\"").contains(c)) {
            --n;
            continue;
        }
        const QChar open = c == u')' ? u'(' : c == u']' ? u'[' : c == u'}' ? u'{' : QChar();
        // left(n) still includes c, so the count of closers includes the one being examined. A
        // closer is kept only when there are at least as many openers before it.
        if (!open.isNull() && link.left(n).count(open) < link.left(n).count(c)) {
            --n;
            continue;
        }
        break;
    }
    return n;
}

std::optional<DetectedItem> linkItem(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() || !isOpenableWebScheme(url.scheme()))
        return std::nullopt;
    return DetectedItem{Kind::link, url.toString(QUrl::FullyEncoded), url, std::nullopt};
}

void findLinks(const QString &text, const regex::Pattern &pattern, const QString &prefix, QList<Candidate> &out)
{
    for (const regex::Match &m : pattern.matches(text)) {
        const qsizetype length = linkLength(QStringView(text).mid(m.range.start, m.range.length));
        // A match made only of trailing punctuation leaves nothing to turn into a link.
        if (length == 0)
            continue;
        if (auto item = linkItem(prefix + text.mid(m.range.start, length)))
            out.append(Candidate{{m.range.start, length}, *item});
    }
}

void findEmails(const QString &text, QList<Candidate> &out)
{
    for (const regex::Match &m : emailAddress().matches(text)) {
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(text.mid(m.range.start, m.range.length));
        if (!url.isValid())
            continue;
        // The shown text is the encoded mailto URL with its scheme prefix removed, so any
        // character the encoding changes is shown in its encoded form.
        const QString shown = url.toString(QUrl::FullyEncoded).remove(QStringLiteral("mailto:"));
        out.append(Candidate{m.range, DetectedItem{Kind::email, shown, url, std::nullopt}});
    }
}

// ---------------------------------------------------------------- addresses

const regex::Pattern &streetAddress()
{
    // House number, up to four capitalised words and a street-type word; then
    // optionally a unit, and a town with a state or postal code (on the same
    // line after a comma, or on the next line).
    static const QString word = QStringLiteral("\\p{Lu}[\\p{L}\\p{M}'\\u2019.-]*(?![\\p{L}\\p{M}\\d])");
    // Either five digits with an optional dash and four more, or a letters-digit-letters code such
    // as "SW1A 1AA", with an optional space before the last three characters.
    static const QString postal = QStringLiteral("(?:\\d{5}(?:-\\d{4})?|[A-Z]{1,2}\\d[A-Z\\d]?\\h?\\d[A-Z]{2})");
    // %1 is the capitalised word and %2 the postal code. Only the street-type words are
    // case-insensitive. A town after a comma may stand alone. A town on the next line must be
    // followed by a two-letter state or a postal code, so an ordinary capitalised line under a
    // street is not absorbed. Example: "221B Baker Street" matches.
    static const regex::Pattern pattern(
        QStringLiteral("\\b\\d{1,6}[A-Za-z]?\\h+(?:%1\\h+){1,4}"
                       "(?i:street|st|avenue|ave|road|rd|boulevard|blvd|lane|ln|drive|dr|way|court|ct|place|pl|"
                       "square|sq|parkway|pkwy|highway|hwy|terrace|ter|circle|cir|crescent|close|row|alley|plaza)"
                       "\\b\\.?"
                       "(?:,?\\h+(?i:suite|ste|apt|unit|floor|fl)\\.?\\h*#?\\w+|,?\\h+#\\w+)?"
                       "(?:,\\h*%1(?:\\h+%1){0,3}(?:,?\\h+[A-Z]{2}\\b)?(?:,?\\h+%2)?"
                       "|\\h*\\n\\h*%1(?:\\h+%1){0,3}(?:,?\\h+[A-Z]{2}\\b(?:\\h+%2)?|,?\\h+%2))?")
            .arg(word, postal));
    return pattern;
}

const regex::Pattern &compoundStreetAddress()
{
    // Street names written as one word ending in the street type, the house
    // number after them: "Hauptstraße 5", "Keizersgracht 12, 1015 Amsterdam".
    static const QString word = QStringLiteral("\\p{Lu}[\\p{L}\\p{M}-]*");
    // Up to two capitalised words may precede the compound name. After the house number comes an
    // optional four- or five-digit postal code and one or two town words, on the same line after a
    // comma or on the next line.
    static const regex::Pattern pattern(
        QStringLiteral("\\b(?:%1\\h+){0,2}\\p{Lu}[\\p{L}\\p{M}-]*"
                       "(?i:straße|strasse|str\\.|weg|gasse|platz|allee|damm|straat|laan|gracht|vej|gade|gatan|vägen)"
                       "\\h+\\d{1,4}(?:\\h?[a-zA-Z])?\\b"
                       "(?:(?:,\\h*|\\h*\\n\\h*)\\d{4,5}\\h+%1(?:\\h+%1)?)?")
            .arg(word));
    return pattern;
}

void findAddresses(const QString &text, QList<Candidate> &out)
{
    // Both patterns append to the same pass. Because items() checks overlaps candidate by
    // candidate, a street-pattern match wins over a compound match on the same text.
    for (const regex::Pattern *pattern : {&streetAddress(), &compoundStreetAddress()}) {
        for (const regex::Match &m : pattern->matches(text)) {
            const QString matched = text.mid(m.range.start, m.range.length);
            // The map search URL may be absent; the address is still kept as an item.
            out.append(Candidate{m.range, DetectedItem{Kind::address, matched, detected::mapSearch(matched),
                                                       std::nullopt}});
        }
    }
}

// ---------------------------------------------------------------- dates

// Value of a run of decimal digits of any script; -1 when there is none.
int numberOf(QStringView digits)
{
    // QChar::digitValue also accepts digits of other scripts. Reading stops at the first
    // non-digit. Any value above 99999 gives -1, which keeps the int from overflowing and makes
    // the QDate built from it invalid.
    int value = -1;
    for (const char32_t c : digits.toUcs4()) {
        const int d = QChar::digitValue(c);
        if (d < 0)
            break;
        value = (value < 0 ? 0 : value * 10) + d;
        if (value > 99999)
            return -1;
    }
    return value;
}

// "10:30", "10:30:15", "10:30 pm", "5pm", "5 p.m."; a bare evening hour
// ("tonight at 8:00") is read as after noon.
std::optional<QTime> parseTime(QStringView time, bool evening)
{
    // Working on UCS-4 code points lets digits outside the Basic Multilingual Plane be read one
    // per unit. readNumber returns -1 when no digit is found, and that -1 later makes the QTime
    // invalid. For example, "10:" yields minute -1, and the time is rejected.
    const QList<uint> units = time.toUcs4();
    qsizetype i = 0;
    auto readNumber = [&] {
        int value = -1;
        while (i < units.size() && QChar::digitValue(char32_t(units[i])) >= 0) {
            value = (value < 0 ? 0 : value * 10) + QChar::digitValue(char32_t(units[i]));
            ++i;
        }
        return value;
    };
    int hour = readNumber();
    int minute = 0;
    int second = 0;
    if (i < units.size() && units[i] == ':') {
        ++i;
        minute = readNumber();
        if (i < units.size() && units[i] == ':') {
            ++i;
            second = readNumber();
        }
    }
    while (i < units.size() && QChar::isSpace(char32_t(units[i])))
        ++i;
    const char32_t meridiem = i < units.size() ? QChar::toLower(char32_t(units[i])) : 0;
    if (meridiem == U'a' || meridiem == U'p') {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Examples: "12am" becomes 0, "12pm" becomes 12, "5 p.m." becomes 17. With a meridiem, an
        // hour such as 13 is rejected.
        hour = hour % 12 + (meridiem == U'p' ? 12 : 0);
    } else if (evening && hour >= 1 && hour < 12) {
        // Hour 12 stays at noon and hour 0 stays at midnight; "tonight at 8:00" becomes 20:00.
        hour += 12;
    }
    const QTime result(hour, minute, second);
    return result.isValid() ? std::optional<QTime>(result) : std::nullopt;
}

enum class DateOrder { dayMonthYear, monthDayYear, yearMonthDay };

// One set of rules per locale. The months map holds lower-case month names, without trailing dots,
// each mapped to its month number.
struct DateRules {
    DateOrder order = DateOrder::dayMonthYear;
    QHash<QString, int> months;
    std::unique_ptr<regex::Pattern> yearFirst;
    std::unique_ptr<regex::Pattern> shortNumeric;
    std::unique_ptr<regex::Pattern> monthFirst;
    std::unique_ptr<regex::Pattern> dayFirst;
    std::unique_ptr<regex::Pattern> relative;
};

// There is a single capture group, and it always comes last in each date pattern: group 5 in the
// two numeric patterns, group 4 in the month-name patterns and group 2 in the relative one. (?!\w)
// rejects text such as "10:30x".
const QString timePattern = QStringLiteral(
    "(\\d{1,2}:\\d{2}(?::\\d{2})?(?:\\h*[ap]\\.?m\\.?)?|\\d{1,2}\\h*[ap]\\.?m\\.?)(?!\\w)");

DateOrder orderOf(const QLocale &locale)
{
    // Examples: "M/d/yy" gives monthDayYear, "yyyy-MM-dd" gives yearMonthDay, and "dd.MM.yy" or a
    // format with none of these letters gives dayMonthYear.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf(QLatin1Char('d'));
    const qsizetype m = format.indexOf(QLatin1Char('M'));
    const qsizetype y = format.indexOf(QLatin1Char('y'));
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return DateOrder::yearMonthDay;
    if (m >= 0 && d >= 0 && m < d)
        return DateOrder::monthDayYear;
    return DateOrder::dayMonthYear;
}

// Names as a quoted alternation, longest first so that "March" wins over "Mar".
QString alternation(QStringList names)
{
    // Each name is quoted with \Q…\E so that dots and other characters in it match literally. A
    // name containing "\E" would end its quote early, so it is skipped. The regex engine takes the
    // first alternative that matches, which is why longer names come first.
    names.removeDuplicates();
    names.removeAll(QString());
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList quoted;
    for (const QString &name : names) {
        if (!name.contains(QLatin1String("\\E")))
            quoted.append(QStringLiteral("\\Q") + name + QStringLiteral("\\E"));
    }
    return quoted.join(QLatin1Char('|'));
}

std::unique_ptr<DateRules> buildDateRules(const QLocale &locale)
{
    auto rules = std::make_unique<DateRules>();
    rules->order = orderOf(locale);

    // English names are always added, so English dates are read in any locale. When a name exists
    // in both languages, the first insertion (the English one) keeps its number. Trailing dots are
    // stripped because the patterns accept an optional dot after the month.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QStringList weekdays;
    for (const QLocale &l : {english, locale}) {
        for (int m = 1; m <= 12; ++m) {
            for (const QString &name : {l.monthName(m, QLocale::LongFormat), l.monthName(m, QLocale::ShortFormat),
                                        l.standaloneMonthName(m, QLocale::LongFormat),
                                        l.standaloneMonthName(m, QLocale::ShortFormat)}) {
                QString key = name.toLower();
                while (key.endsWith(QLatin1Char('.')))
                    key.chop(1);
                if (!key.isEmpty() && !rules->months.contains(key))
                    rules->months.insert(key, m);
            }
        }
        for (int d = 1; d <= 7; ++d) {
            weekdays << l.dayName(d, QLocale::LongFormat).toLower() << l.dayName(d, QLocale::ShortFormat).toLower()
                     << l.standaloneDayName(d, QLocale::LongFormat).toLower();
        }
    }
    rules->months.insert(QStringLiteral("sept"), 9);
    for (QString &w : weekdays) {
        while (w.endsWith(QLatin1Char('.')))
            w.chop(1);
    }

    const QString months = alternation(rules->months.keys());
    // An optional weekday in front of the date, as in "Monday, " or "Mon. ".
    const QString weekday = QStringLiteral("(?:(?:%1)\\.?,?\\h+)?").arg(alternation(weekdays));
    // An optional trailing time, as in ", at 10:30" or " 5pm".
    const QString at = QStringLiteral("(?:,?\\h+(?:at\\h+)?%1)?").arg(timePattern);

    // The \2 backreference requires the same separator both times: "2024-05-01" matches but
    // "2024-05/01" does not. The time may also follow a "T", as in "2024-05-01T10:30".
    rules->yearFirst = std::make_unique<regex::Pattern>(
        QStringLiteral("(?i)\\b(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})(?!\\d)(?:(?:T|,?\\h+(?:at\\h+)?)%1)?")
            .arg(timePattern));
    rules->shortNumeric = std::make_unique<regex::Pattern>(
        QStringLiteral("(?i)\\b(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{4}|\\d{2})(?!\\d)%1").arg(at));
    rules->monthFirst = std::make_unique<regex::Pattern>(
        QStringLiteral("(?i)\\b%1(%2)\\.?\\h+(\\d{1,2})(?:st|nd|rd|th)?\\b(?:,?\\h+(\\d{4})(?!\\d))?%3")
            .arg(weekday, months, at));
    rules->dayFirst = std::make_unique<regex::Pattern>(
        QStringLiteral("(?i)\\b%1(\\d{1,2})(?:st|nd|rd|th)?\\.?\\h+(?:of\\h+)?(%2)\\b\\.?(?:,?\\h+(\\d{4})(?!\\d))?%3")
            .arg(weekday, months, at));
    // A relative word is taken only together with a time, as in "tomorrow at 9am". A bare
    // "tomorrow" is not matched.
    rules->relative = std::make_unique<regex::Pattern>(
        QStringLiteral("(?i)\\b(today|tonight|tomorrow|yesterday),?\\h+(?:at\\h+)?%1").arg(timePattern));
    return rules;
}

const DateRules &dateRulesFor(const QLocale &locale)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const DateRules>> cache;
    // The lock covers both the lookup and the possible build, so two threads asking for a new
    // locale at once build its rules only once.
    QMutexLocker lock(&mutex);
    const QString key = locale.name();
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, std::shared_ptr<const DateRules>(buildDateRules(locale)));
    // Rules are never removed, so the reference outlives the lock.
    return **it;
}

QStringView groupText(const QString &text, const regex::Match &m, int group)
{
    // Group 1 is stored at index 0. A group beyond the list, or one that took no part in the match
    // (start -1), gives an empty view.
    const regex::Range r = m.groups.value(group - 1, regex::Range{-1, 0});
    if (r.start < 0)
        return {};
    return QStringView(text).mid(r.start, r.length);
}

void addDate(const QString &text, const regex::Match &m, const QDate &date, QStringView time, bool evening,
             QList<Candidate> &out)
{
    // Impossible numbers, such as 31/02 or month 0 from an unknown name, make an invalid QDate,
    // and the match is dropped without an item. A date without a time gets noon.
    if (!date.isValid())
        return;
    QTime clock(12, 0);
    if (!time.isEmpty()) {
        const auto parsed = parseTime(time, evening);
        // A time that cannot be read, such as "13pm", drops the whole date and not just its time.
        if (!parsed)
            return;
        clock = *parsed;
    }
    out.append(Candidate{m.range, DetectedItem{Kind::date, text.mid(m.range.start, m.range.length), std::nullopt,
                                               QDateTime(date, clock)}});
}

int fullYear(QStringView digits)
{
    const int year = numberOf(digits);
    // Two or fewer digits are taken as years from 2000 on, so "99" becomes 2099; longer numbers
    // are used as written.
    return digits.size() <= 2 && year >= 0 ? 2000 + year : year;
}

void findDates(const QString &text, const QLocale &locale, const QDateTime &now, QList<Candidate> &out)
{
    const DateRules &rules = dateRulesFor(locale);
    const QDate today = now.date();

    for (const regex::Match &m : rules.yearFirst->matches(text)) {
        const QDate date(numberOf(groupText(text, m, 1)), numberOf(groupText(text, m, 3)),
                         numberOf(groupText(text, m, 4)));
        addDate(text, m, date, groupText(text, m, 5), false, out);
    }
    // In year-first locales a short d/m/y form has no order to follow, so it is not read at all.
    if (rules.order != DateOrder::yearMonthDay) {
        for (const regex::Match &m : rules.shortNumeric->matches(text)) {
            const int first = numberOf(groupText(text, m, 1));
            const int second = numberOf(groupText(text, m, 3));
            const int year = fullYear(groupText(text, m, 4));
            // Example: "03/04/2024" is 4 March in monthDayYear order and 3 April otherwise.
            const QDate date = rules.order == DateOrder::monthDayYear ? QDate(year, first, second)
                                                                      : QDate(year, second, first);
            addDate(text, m, date, groupText(text, m, 5), false, out);
        }
    }
    auto monthOf = [&](QStringView name) {
        QString key = name.toString().toLower();
        while (key.endsWith(QLatin1Char('.')))
            key.chop(1);
        // An unknown name gives 0, which invalidates the date in addDate.
        return rules.months.value(key, 0);
    };
    // When the year is missing, the year of `now` is used, so "May 5" falls in the current year
    // even if that date has already passed.
    auto yearOr = [&](QStringView digits) { return digits.isEmpty() ? today.year() : numberOf(digits); };
    for (const regex::Match &m : rules.monthFirst->matches(text)) {
        const QDate date(yearOr(groupText(text, m, 3)), monthOf(groupText(text, m, 1)),
                         numberOf(groupText(text, m, 2)));
        addDate(text, m, date, groupText(text, m, 4), false, out);
    }
    for (const regex::Match &m : rules.dayFirst->matches(text)) {
        const QDate date(yearOr(groupText(text, m, 3)), monthOf(groupText(text, m, 2)),
                         numberOf(groupText(text, m, 1)));
        addDate(text, m, date, groupText(text, m, 4), false, out);
    }
    for (const regex::Match &m : rules.relative->matches(text)) {
        const QString word = groupText(text, m, 1).toString().toLower();
        // "today" and "tonight" both keep offset 0; only "tonight" moves a bare hour into the
        // evening.
        const int offset = word == QLatin1String("tomorrow") ? 1 : word == QLatin1String("yesterday") ? -1 : 0;
        addDate(text, m, today.addDays(offset), groupText(text, m, 2), word == QLatin1String("tonight"), out);
    }
}

// ---------------------------------------------------------------- phones

void findPhones(const QString &text, const QLocale &locale, QList<Candidate> &out)
{
    for (const phone_numbers::Found &found : phone_numbers::find(text, phone_numbers::regionOf(locale))) {
        QString dialable = found.text;
        // Spaces are removed only for the tel: URL; the shown text keeps them. If the URL is
        // invalid, the phone is kept without one.
        dialable.removeIf([](QChar c) { return c.isSpace(); });
        const QUrl url(QStringLiteral("tel:") + dialable, QUrl::StrictMode);
        out.append(Candidate{{found.start, found.length},
                             DetectedItem{Kind::phone, found.text,
                                          url.isValid() ? std::optional<QUrl>(url) : std::nullopt, std::nullopt}});
    }
}

} // namespace

QString DetectedItem::id() const
{
    return rawValue(kind) + QLatin1Char('|') + text;
}

QString DetectedItem::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::link:
        return QStringLiteral("Link");
    case Kind::email:
        return QStringLiteral("Email");
    case Kind::phone:
        return QStringLiteral("Phone");
    case Kind::address:
        return QStringLiteral("Address");
    case Kind::date:
        return QStringLiteral("Date");
    }
    // Reached only for a value outside the enum's named cases.
    return QString();
}

std::optional<DetectedItem::Kind> DetectedItem::kindFromRawValue(const QString &rawValue)
{
    // The comparison is exact and case-sensitive, so "link" gives nothing.
    for (const Kind kind : {Kind::link, Kind::email, Kind::phone, Kind::address, Kind::date}) {
        if (DetectedItem::rawValue(kind) == rawValue)
            return kind;
    }
    return std::nullopt;
}

size_t qHash(const DetectedItem &item, size_t seed)
{
    // The hash uses the same fields that operator== compares. An absent url is hashed as an empty
    // string and an absent date as -1.
    return qHashMulti(seed, int(item.kind), item.text, item.url ? item.url->toString() : QString(),
                      item.date ? item.date->toMSecsSinceEpoch() : Q_INT64_C(-1));
}

namespace detected {

std::optional<QUrl> mapSearch(const QString &place)
{
    // Every reserved character is encoded, so a "+", "&" or "#" in the place
    // reaches the map service as itself instead of as a space or a new item.
    const QUrl url = QUrl::fromEncoded(QByteArray(mapSearchBase) + QUrl::toPercentEncoding(place), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QList<DetectedItem> items(const QString &text)
{
    return items(text, QLocale(), QDateTime::currentDateTime());
}

QList<DetectedItem> items(const QString &text, const QLocale &locale, const QDateTime &now)
{
    // Empty text returns early, before any locale rules are built.
    if (text.isEmpty())
        return {};

    // Finders in order of precedence: where two claim the same stretch of
    // text, the earlier one keeps it (an address inside a link is the link,
    // a date is not also a phone number).
    QList<QList<Candidate>> passes(7);
    findLinks(text, schemeLink(), QString(), passes[0]);
    findEmails(text, passes[1]);
    findLinks(text, wwwLink(), QStringLiteral("http://"), passes[2]);
    findLinks(text, bareDomainLink(), QStringLiteral("http://"), passes[3]);
    findAddresses(text, passes[4]);
    findDates(text, locale, now, passes[5]);
    findPhones(text, locale, passes[6]);

    QList<Candidate> accepted;
    // Each candidate is compared with every candidate kept so far, including earlier ones in the
    // same pass. So within one finder, the match appended first wins any overlap.
    for (const QList<Candidate> &pass : passes) {
        for (const Candidate &candidate : pass) {
            const bool overlaps = std::any_of(accepted.cbegin(), accepted.cend(), [&](const Candidate &other) {
                return other.range.overlaps(candidate.range);
            });
            if (!overlaps)
                accepted.append(candidate);
        }
    }
    // The passes were accepted in precedence order; this sort puts the kept items back into text
    // order.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const Candidate &a, const Candidate &b) { return a.range.start < b.range.start; });

    QList<DetectedItem> result;
    QSet<QString> seen;
    // A repeat of the same kind and text later in the text is dropped even if its url or date
    // differs.
    for (const Candidate &candidate : accepted) {
        const QString id = candidate.item.id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        result.append(candidate.item);
    }
    return result;
}

} // namespace detected
