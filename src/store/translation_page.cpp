/*
 * Builds the address of a web page that translates a shot's text: the text is cut to its first
 * maxCharacters graphemes, then sent as one query value beside fixed language and operation items.
 */
#include "store/translation_page.h"

#include <QTextBoundaryFinder>

namespace translation_page {

namespace {

const char *const serviceBase = "https://translate.google.com/";

QString item(const char *key, const QString &value)
{
    return QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString leadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    // Fewer than count graphemes returns the whole text unchanged. A count of 0 returns an empty
    // string, since the finder is still at position 0.
    return seen < count ? text : text.left(finder.position());
}

QUrl url(const QString &text)
{
    QUrl page(QString::fromLatin1(serviceBase));
    const QString query = item("sl", QStringLiteral("auto")) + QLatin1Char('&') + item("tl", QStringLiteral("en"))
        + QLatin1Char('&') + item("text", leadingCharacters(text, maxCharacters)) + QLatin1Char('&')
        + item("op", QStringLiteral("translate"));
    page.setQuery(query, QUrl::StrictMode);
    return page;
}

} // namespace translation_page
