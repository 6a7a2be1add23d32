/*
 * Works out which application group a shot belongs to: a named application, the desktop or the
 * unknown group. forShot uses the shot's trimmed shown name when it has one. Otherwise it tests
 * the lower-cased recognised text in a fixed order and takes the first match: this program's own
 * window, a few known applications, browser-specific phrases, generic web content, then the
 * trusted frontmost application. Every named result passes through namedApplication. It maps
 * "Desktop" to the desktop, a bare domain to the default web browser, and a known name to a
 * canonical title and identifier. The qHash overloads let groups and stack assignments serve as
 * hash keys.
 */
#include "core/content_group.h"

#include "core/app_identity.h"
#include "core/text_match.h"
#include "core/texts.h"
#include "platform/regex.h"

#include <QHash>
#include <QHashFunctions>
#include <QStringList>

#include <string_view>

namespace {

using text_match::Haystack;

struct CanonicalApp {
    QString title;
    QString bundleID;
};

// Looked up by the lower-cased, trimmed name. This program's own row takes its
// identifier from the running identity when it is used.
const QHash<QString, CanonicalApp> &canonicalApps()
{
    // Two keys share one row, so both spellings give the same title and group key. The row with an
    // empty identifier is filled from the running identity in namedApplication.
    static const QHash<QString, CanonicalApp> table = {
        {"lumbrix", {"Lumbrix", QString()}},
        {"finder", {"Finder", "com.apple.finder"}},
        {"safari", {"Safari", "com.apple.Safari"}},
        {"chrome", {"Google Chrome", "com.google.Chrome"}},
        {"google chrome", {"Google Chrome", "com.google.Chrome"}},
        {"textedit", {"TextEdit", "com.apple.TextEdit"}},
        {"preview", {"Preview", "com.apple.Preview"}},
    };
    return table;
}

using Words = std::string_view[];

constexpr std::string_view ownSidebarWords[] = {"inbox", "all shots", "favorites", "last 7 days"};
constexpr std::string_view ownMenuLines[] = {"open", "finder", "image", "text", "redact", "file", "trash"};
constexpr std::string_view chromePhrases[] = {"chrome web store", "incognito", "customize chrome", "google chrome",
                                              "manage your google account"};
constexpr std::string_view safariPhrases[] = {"privacy report", "tab overview", "reader view",
                                              "start page", "icloud tabs", "favorites bar"};
constexpr std::string_view shoppingWords[] = {"buy from", "delivery", "pickup", "currently unavailable",
                                              "add to bag", "daily cash", "lease from", "per month"};
constexpr std::string_view footerWords[] = {"sign in", "privacy", "terms", "cookie",
                                            "learn more", "contact us", "copyright"};
constexpr std::string_view browserWords[] = {"safari", "chrome", "firefox", "arc", "opera", "brave", "edge"};

const regex::Pattern &bareDomain()
{
    // Matches the whole string only, e.g. "example.com" but not "example.com/page" or "see
    // example.com".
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
    // Like bareDomain, but also allows a path without spaces, so "example.com/page?a=1" matches.
    static const regex::Pattern pattern(QStringLiteral("^[a-z0-9.-]+\\.[a-z]{2,}(/\\S*)?$"));
    return pattern;
}

const regex::Pattern &price()
{
    // Matches a currency sign followed by a digit, as in "$ 5", or a number with two decimals, as
    // in "19.99" or "19,99".
    static const regex::Pattern pattern(QString::fromUtf8("[$€£₹]\\s?\\d|\\d+[.,]\\d{2}"));
    return pattern;
}

// Counts how many entries equal some whole line, so each entry counts at most once however often
// it appears.
int countWholeLines(const QStringList &lines, text_match::Words entries)
{
    int n = 0;
    for (const std::string_view entry : entries)
        n += lines.contains(QLatin1String(entry.data(), qsizetype(entry.size()))) ? 1 : 0;
    return n;
}

QString trimWebDecoration(const QString &line)
{
    // Strips these characters from both ends only, e.g. "[example.com]" becomes "example.com"
    // while inner brackets stay.
    static const QString decoration = QString::fromUtf8("|\u00B7\u2022<>[]()");
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && decoration.contains(line[start]))
        ++start;
    while (end > start && decoration.contains(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

bool looksLikeWebContent(const QString &text, const Haystack &words, const QStringList &lines)
{
    // At most the first four lines are tried as an address.
    const qsizetype addressLines = std::min<qsizetype>(4, lines.size());
    for (qsizetype i = 0; i < addressLines; ++i) {
        QString candidate = trimWebDecoration(lines[i].trimmed()).toLower();
        regex::Match scheme;
        if (leadingScheme().firstMatch(candidate, &scheme))
            candidate.remove(scheme.range.start, scheme.range.length);
        if (candidate.contains(QLatin1Char('.')) && domainWithPath().found(candidate))
            return true;
    }
    // Shopping needs more than one shopping phrase plus a price anywhere in the text. Failing
    // that, more than two footer phrases are enough.
    if (words.count(shoppingWords) > 1 && price().found(text))
        return true;
    return words.count(footerWords) > 2;
}

bool isBrowser(const QString &bundleID, const QString &appName)
{
    // Identifier and name are joined and lower-cased, so a browser word in either one counts.
    return Haystack((bundleID + QLatin1Char(' ') + appName).toLower()).containsAny(browserWords);
}

ContentGroup named(const QString &name)
{
    // With an empty identifier, namedApplication supplies one only for names in the table.
    return ContentGroup::namedApplication(name, QString());
}

// A web page: the desktop's default web browser, with its entry for the icon.
ContentGroup webBrowserGroup()
{
    const texts::WebBrowser browser = texts::webBrowser();
    return ContentGroup::namedApplication(browser.name, browser.id);
}

bool showsThisProgram(const Haystack &text, const QStringList &lines)
{
    const int sidebarCount = text.count(ownSidebarWords);
    const bool searchField = text.contains("search text in shots") && sidebarCount >= 2;
    const bool emptyPane = text.contains("pick a shot to") && text.contains("shots \u2022")
        && (text.contains("inbox") || text.contains("all shots"));
    const int menuCount = countWholeLines(lines, ownMenuLines);
    // With five or more of the menu lines present as whole lines, one more hint is enough.
    // Otherwise only the search field (with two sidebar words) or the empty pane counts.
    if (menuCount >= 5)
        return text.contains("no sel") || searchField || emptyPane || text.contains("screenshot");
    return searchField || emptyPane;
}

bool showsSafari(const Haystack &text)
{
    const int n = text.count(safariPhrases);
    // With these three menu words present, a single phrase also counts when "help" is there too.
    // In every other case two phrases are needed.
    if (text.containsAll(Words{"history", "bookmarks", "window"}))
        return n > 1 || (n == 1 && text.contains("help"));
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
    // "Desktop" matches in any letter case after trimming.
    if (trimmed.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0)
        return desktopGroup();
    const QString lower = trimmed.toLower();
    // A bare domain is tested before the table, so it never becomes an application named after the
    // domain.
    if (bareDomain().found(lower))
        return webBrowserGroup();
    const auto &table = canonicalApps();
    const auto row = table.constFind(lower);
    const bool known = row != table.constEnd();
    const QString title = known ? row->title : trimmed;
    QString id = bundleID;
    // A passed identifier always wins. For a name not in the table and no identifier, the
    // identifier stays empty.
    if (id.isEmpty() && known)
        id = row->bundleID.isEmpty() ? app_identity::bundleIdentifier() : row->bundleID;
    // The key is the lower-cased canonical title, so both table spellings give the same key.
    return {QStringLiteral("app:") + title.toLower(), title, Kind::app, id};
}

bool ContentGroup::readsText(const Shot &shot)
{
    return shot.shownName.trimmed().isEmpty();
}

ContentGroup ContentGroup::forShot(const Shot &shot)
{
    if (!readsText(shot))
        return named(shot.shownName.trimmed());
    // The lower-cased text is built only here, after the shown name left the group open.
    return forShot(shot, text_match::LoweredText(shot.ocr));
}

ContentGroup ContentGroup::forShot(const Shot &shot, const text_match::LoweredText &lowered)
{
    // This check is repeated because callers may call this overload directly.
    const QString shownName = shot.shownName.trimmed();
    if (!shownName.isEmpty())
        return named(shownName);

    const QString &text = lowered.text();
    const QStringList &lines = lowered.lines();
    const Haystack &words = lowered.words();

    // The tests run in this order and the first match wins.
    if (showsThisProgram(words, lines))
        return named(QStringLiteral("Lumbrix"));
    if (words.containsAll(Words{"finder", "recents", "applications", "downloads"}))
        return named(QStringLiteral("Finder"));
    if (words.containsAll(Words{"textedit", "untitled", "format"}))
        return named(QStringLiteral("TextEdit"));
    if (words.containsAny(chromePhrases))
        return named(QStringLiteral("Google Chrome"));
    // Browser-specific text yields the default web browser, not the application the shot was
    // attributed to.
    if (showsSafari(words))
        return webBrowserGroup();
    if (looksLikeWebContent(text, words, lines)) {
        // A trusted attribution to a browser keeps that browser. Any other web content goes to the
        // default web browser.
        if (shot.appAttributionTrusted && isBrowser(shot.bundleID, shot.appName))
            return namedApplication(shot.appName, shot.bundleID);
        return webBrowserGroup();
    }
    // A trusted attribution counts only when it has a name; otherwise the shot is unknown.
    if (shot.appAttributionTrusted && !shot.appName.isEmpty())
        return namedApplication(shot.appName, shot.bundleID);
    return unknownGroup();
}

size_t qHash(const ContentGroup &group, size_t seed)
{
    // All four fields are hashed, matching the defaulted operator==, so equal groups hash equally.
    return qHashMulti(seed, group.key, group.title, int(group.kind), group.bundleID);
}

size_t qHash(const StackAssignment &assignment, size_t seed)
{
    return qHashMulti(seed, assignment.identity, assignment.title, assignment.symbol, assignment.bundleID);
}
