/*
 * Converts between catalogue timestamps and QDateTime, and derives display strings from a Shot: a
 * label, a symbol name, a pixel size, and a headline or title taken from its recognised text. The
 * recognised text passes through the shot_text helpers: splitLines, then trimSpaces, then
 * graphemeCount. Shot and TextBlock get hashes that agree with their equality. TextBlock
 * normalises its rectangle the same way for both equality and hashing.
 */
#include "shot.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <cmath>

QDateTime dateTimeOf(TimeStamp stamp)
{
    // Rounds to the nearest millisecond: 1.2345 s is 1234.5 ms and becomes 1235, since llround
    // rounds halves away from zero.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(stamp * 1000.0)));
}

TimeStamp timeStampOf(const QDateTime &dateTime)
{
    // Only whole milliseconds survive, so a stamp with finer fractions does not come back
    // unchanged through dateTimeOf.
    return static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0;
}

TimeStamp nowTimeStamp()
{
    return timeStampOf(QDateTime::currentDateTimeUtc());
}

QString Shot::captureTypeLabel() const
{
    // Any other value, the empty string included, gives "Image".
    if (captureType == QLatin1String("selection"))
        return QStringLiteral("Selection");
    if (captureType == QLatin1String("window"))
        return QStringLiteral("Window");
    if (captureType == QLatin1String("display"))
        return QStringLiteral("Full Screen");
    return QStringLiteral("Image");
}

QString Shot::symbol() const
{
    if (captureType == QLatin1String("selection"))
        return QStringLiteral("rectangle.dashed");
    if (captureType == QLatin1String("window"))
        return QStringLiteral("macwindow");
    if (captureType == QLatin1String("display"))
        return QStringLiteral("display");
    return QStringLiteral("photo");
}

QString Shot::pixels() const
{
    // A null string, so callers can tell "unknown" from a real size.
    if (width <= 0 || height <= 0)
        return QString();
    return QString::number(width) + QStringLiteral(" \u00D7 ") + QString::number(height);
}

QString Shot::ocrHeadline() const
{
    // Gives the first line that is not blank after trimming.
    for (const QString &line : shot_text::splitLines(ocr)) {
        const QString trimmed = shot_text::trimSpaces(line);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString(QLatin1String(""));
}

QString Shot::titleGuess() const
{
    QStringList candidates;
    for (const QString &line : shot_text::splitLines(ocr)) {
        const QString trimmed = shot_text::trimSpaces(line);
        // Only lines longer than three graphemes qualify: "Menu" (4) does, "OK" does not.
        if (shot_text::graphemeCount(trimmed) > 3)
            candidates.append(trimmed);
    }
    // With no qualifying line, the first non-blank line stands in.
    if (candidates.isEmpty())
        return ocrHeadline();
    if (candidates.size() == 1)
        return candidates.first();
    QString best;
    int bestLength = -1;
    // Looks at the first eight candidates only. The strict comparison keeps the earliest on ties:
    // for lengths 5, 9, 9 the second line wins.
    for (qsizetype i = 0; i < candidates.size() && i < 8; ++i) {
        const int length = shot_text::graphemeCount(candidates[i]);
        if (length > bestLength) {
            best = candidates[i];
            bestLength = length;
        }
    }
    return best;
}

// Combines every member that the defaulted operator== compares, in declaration order, so equal
// shots hash equally.
size_t qHash(const Shot &s, size_t seed)
{
    QtPrivate::QHashCombine combine;
    auto list = [&](size_t h, const QStringList &items) {
        // Mixes in the count first so that list boundaries matter: tags ["a"] with no sensitive
        // entries hashes apart from no tags with sensitive ["a"].
        h = combine(h, items.size());
        for (const QString &item : items)
            h = combine(h, item);
        return h;
    };
    size_t h = seed;
    h = combine(h, s.id);
    h = combine(h, s.path);
    h = combine(h, s.name);
    h = combine(h, s.date);
    h = combine(h, s.added);
    h = combine(h, s.bytes);
    h = combine(h, s.width);
    h = combine(h, s.height);
    h = combine(h, s.appName);
    h = combine(h, s.captureType);
    h = combine(h, s.filed);
    h = combine(h, s.ocr);
    h = combine(h, s.ocrDone);
    h = combine(h, s.note);
    h = list(h, s.tags);
    h = combine(h, s.favorite);
    h = list(h, s.sensitive);
    h = combine(h, s.phash);
    h = list(h, s.barcodes);
    h = combine(h, s.bundleID);
    h = combine(h, s.shownName);
    h = combine(h, s.appAttributionTrusted);
    h = combine(h, s.modifiedNs);
    return h;
}

namespace {

QRectF standardised(const QRectF &rect)
{
    // normalized() makes a negative width or height positive by moving the origin. The fold below
    // keeps -0, which compares equal to 0, from hashing differently.
    QRectF r = rect.normalized();
    auto clean = [](double v) { return v == 0.0 ? 0.0 : v; }; // folds -0 into 0
    return QRectF(clean(r.x()), clean(r.y()), clean(r.width()), clean(r.height()));
}

} // namespace

bool TextBlock::operator==(const TextBlock &other) const
{
    const QRectF a = standardised(rect);
    const QRectF b = standardised(other.rect);
    return text == other.text && a.x() == b.x() && a.y() == b.y() && a.width() == b.width()
        && a.height() == b.height();
}

size_t qHash(const TextBlock &block, size_t seed)
{
    const QRectF r = standardised(block.rect);
    QtPrivate::QHashCombine combine;
    size_t h = combine(seed, block.text);
    h = combine(h, r.x());
    h = combine(h, r.y());
    h = combine(h, r.width());
    return combine(h, r.height());
}

QString relativeDay(TimeStamp date)
{
    return relativeDay(date, QDateTime::currentDateTime());
}

QString relativeDay(TimeStamp date, const QDateTime &now)
{
    // Both dates are taken in local time, so "Today" and "Yesterday" follow the local calendar.
    const QDate day = dateTimeOf(date).toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const QLocale locale;
    // A day later than today in the same year also takes this weekday form.
    if (day.year() == today.year())
        return locale.toString(day, QStringLiteral("dddd, MMM d"));
    return locale.toString(day, QStringLiteral("MMM d, yyyy"));
}

namespace shot_text {

QStringList splitLines(const QString &text)
{
    // Slices rather than a character-by-character copy: classification splits
    // every shot's text on each reload.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // The breaks are LF, VT, FF, CR, NEL, and the Unicode line and paragraph separators.
        const bool isBreak = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!isBreak)
            continue;
        // Consecutive breaks add no empty piece.
        if (i > start)
            lines.append(text.mid(start, i - start));
        // CR followed by LF is consumed as one break.
        if (c == 0x0D && i + 1 < n && text[i + 1].unicode() == 0x0A)
            ++i;
        start = i + 1;
    }
    if (n > start)
        lines.append(text.mid(start));
    return lines;
}

QString trimSpaces(const QString &text)
{
    // Tab is tested on its own because its category is a control character, not Separator_Space.
    auto isSpace = [](QChar c) { return c == QChar(0x09) || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

int graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one grapheme, so "e" plus a combining accent counts as
    // 1.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QStringList withTag(QStringList tags, const QString &tag)
{
    // The match is exact and case-sensitive, so "Work" and "work" can both end up in the list.
    if (!tags.contains(tag))
        tags.append(tag);
    return tags;
}

} // namespace shot_text
