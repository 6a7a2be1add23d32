#include "core/content_group.h"

#include "platform/regex.h"

#include <QHash>
#include <QHashFunctions>
#include <QStringList>

#include <initializer_list>

namespace {

// The base identifier this program runs under; its own windows are grouped
// under it.
QString ownBundleID()
{
    return QStringLiteral(LUMBRIX_BUNDLE_ID);
}

struct CanonicalApp {
    QString title;
    QString bundleID;
};

// Looked up by the lower-cased, trimmed name.
const QHash<QString, CanonicalApp> &canonicalApps()
{
    static const QHash<QString, CanonicalApp> table = {
        {"lumbrix", {"Lumbrix", ownBundleID()}},
        {"finder", {"Finder", "com.apple.finder"}},
        {"safari", {"Safari", "com.apple.Safari"}},
        {"chrome", {"Google Chrome", "com.google.Chrome"}},
        {"google chrome", {"Google Chrome", "com.google.Chrome"}},
        {"textedit", {"TextEdit", "com.apple.TextEdit"}},
        {"preview", {"Preview", "com.apple.Preview"}},
    };
    return table;
}

const QStringList ownSidebarWords = {"inbox", "all shots", "favorites", "last 7 days"};
const QStringList ownMenuLines = {"open", "finder", "image", "text", "redact", "file", "trash"};
const QStringList chromePhrases = {"chrome web store", "incognito", "customize chrome", "google chrome",
                                   "manage your google account"};
const QStringList safariPhrases = {"privacy report", "tab overview", "reader view",
                                   "start page", "icloud tabs", "favorites bar"};
const QStringList shoppingWords = {"buy from", "delivery", "pickup", "currently unavailable",
                                   "add to bag", "daily cash", "lease from", "per month"};
const QStringList footerWords = {"sign in", "privacy", "terms", "cookie", "learn more", "contact us", "copyright"};
const QStringList browserWords = {"safari", "chrome", "firefox", "arc", "opera", "brave", "edge"};

const regex::Pattern &bareDomain()
{
    static const regex::Pattern pattern(QStringLiteral("^[a-z0-9.-]+\\.[a-z]{2,}$"));
    return pattern;
}

const regex::Pattern &leadingScheme()
{
    static const regex::Pattern pattern(QStringLiteral("^https?://"));
    return pattern;
}

const regex::Pattern &domainWithPath()
{
    static const regex::Pattern pattern(QStringLiteral("^[a-z0-9.-]+\\.[a-z]{2,}(/\\S*)?$"));
    return pattern;
}

const regex::Pattern &price()
{
    static const regex::Pattern pattern(QString::fromUtf8("[$€£₹]\\s?\\d|\\d+[.,]\\d{2}"));
    return pattern;
}

int countContained(const QString &text, const QStringList &words)
{
    int n = 0;
    for (const QString &word : words)
        n += text.contains(word) ? 1 : 0;
    return n;
}

bool containsAll(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (!text.contains(QLatin1String(word)))
            return false;
    }
    return true;
}

int countWholeLines(const QStringList &lines, const QStringList &entries)
{
    int n = 0;
    for (const QString &entry : entries)
        n += lines.contains(entry) ? 1 : 0;
    return n;
}

QString trimWebDecoration(const QString &line)
{
    static const QString decoration = QString::fromUtf8("|\u00B7\u2022<>[]()");
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && decoration.contains(line[start]))
        ++start;
    while (end > start && decoration.contains(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

bool looksLikeWebContent(const QString &text, const QStringList &lines)
{
    const qsizetype addressLines = std::min<qsizetype>(4, lines.size());
    for (qsizetype i = 0; i < addressLines; ++i) {
        QString candidate = trimWebDecoration(lines[i].trimmed()).toLower();
        regex::Match scheme;
        if (leadingScheme().firstMatch(candidate, &scheme))
            candidate.remove(scheme.range.start, scheme.range.length);
        if (domainWithPath().found(candidate))
            return true;
    }
    if (price().found(text) && countContained(text, shoppingWords) > 1)
        return true;
    return countContained(text, footerWords) > 2;
}

bool isBrowser(const QString &bundleID, const QString &appName)
{
    return countContained((bundleID + QLatin1Char(' ') + appName).toLower(), browserWords) > 0;
}

ContentGroup named(const QString &name)
{
    return ContentGroup::namedApplication(name, QString());
}

bool showsThisProgram(const QString &text, const QStringList &lines)
{
    const int sidebarCount = countContained(text, ownSidebarWords);
    const bool searchField = text.contains(QLatin1String("search text in shots")) && sidebarCount >= 2;
    const bool emptyPane = text.contains(QLatin1String("pick a shot to"))
        && text.contains(QString::fromUtf8("shots \u2022"))
        && (text.contains(QLatin1String("inbox")) || text.contains(QLatin1String("all shots")));
    const int menuCount = countWholeLines(lines, ownMenuLines);
    if (menuCount >= 5) {
        return text.contains(QLatin1String("no sel")) || searchField || emptyPane
            || text.contains(QLatin1String("screenshot"));
    }
    return searchField || emptyPane;
}

bool showsSafari(const QString &text)
{
    const int n = countContained(text, safariPhrases);
    if (containsAll(text, {"history", "bookmarks", "window"}))
        return n > 1 || (n == 1 && text.contains(QLatin1String("help")));
    return n >= 2;
}

} // namespace

ContentGroup ContentGroup::desktopGroup()
{
    return {QStringLiteral("desktop"), QStringLiteral("Desktop"), Kind::desktop, QString()};
}

ContentGroup ContentGroup::unknownGroup()
{
    return {QStringLiteral("unknown"), QStringLiteral("Screenshot"), Kind::unknown, QString()};
}

ContentGroup ContentGroup::namedApplication(const QString &name, const QString &bundleID)
{
    const QString trimmed = name.trimmed();
    if (trimmed.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0)
        return desktopGroup();
    const QString lower = trimmed.toLower();
    if (bareDomain().found(lower))
        return named(QStringLiteral("Safari"));
    const auto &table = canonicalApps();
    const auto row = table.constFind(lower);
    const bool known = row != table.constEnd();
    const QString title = known ? row->title : trimmed;
    QString id = bundleID;
    if (id.isEmpty() && known)
        id = row->bundleID;
    return {QStringLiteral("app:") + title.toLower(), title, Kind::app, id};
}

ContentGroup ContentGroup::forShot(const Shot &shot)
{
    const QString shownName = shot.shownName.trimmed();
    if (!shownName.isEmpty())
        return named(shownName);

    const QString text = shot.ocr.toLower();
    const QStringList lines = shot_text::splitLines(text);

    if (showsThisProgram(text, lines))
        return named(QStringLiteral("Lumbrix"));
    if (containsAll(text, {"finder", "recents", "applications", "downloads"}))
        return named(QStringLiteral("Finder"));
    if (containsAll(text, {"textedit", "untitled", "format"}))
        return named(QStringLiteral("TextEdit"));
    if (countContained(text, chromePhrases) > 0)
        return named(QStringLiteral("Google Chrome"));
    if (showsSafari(text))
        return named(QStringLiteral("Safari"));
    if (looksLikeWebContent(text, lines)) {
        if (shot.appAttributionTrusted && isBrowser(shot.bundleID, shot.appName))
            return namedApplication(shot.appName, shot.bundleID);
        return named(QStringLiteral("Safari"));
    }
    if (shot.appAttributionTrusted && !shot.appName.isEmpty())
        return namedApplication(shot.appName, shot.bundleID);
    return unknownGroup();
}

size_t qHash(const ContentGroup &group, size_t seed)
{
    return qHashMulti(seed, group.key, group.title, int(group.kind), group.bundleID);
}

size_t qHash(const StackAssignment &assignment, size_t seed)
{
    return qHashMulti(seed, assignment.identity, assignment.title, assignment.symbol, assignment.bundleID);
}
