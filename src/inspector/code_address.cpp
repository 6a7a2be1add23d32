/*
 * Turns a scanned code's text into an address the desktop may open, or into nothing. Web addresses
 * are returned as parsed. Mail and telephone addresses are rebuilt from the parts checked here, so
 * no other field or parameter of the payload reaches the opener.
 */
#include "inspector/code_address.h"

#include <QUrlQuery>

namespace code_address {

std::optional<QUrl> openable(const QString &payload)
{
    const QString text = payload.trimmed();
    // Strict mode makes malformed text invalid instead of silently repaired, and invalid text
    // yields nothing.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    // Lower-cased so that "HTTPS:" or "MailTo:" match as well.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    if (scheme == QLatin1String("mailto")) {
        const QString address = url.path(QUrl::FullyDecoded);
        // A comma would let a second recipient through.
        if (address.isEmpty() || !address.contains(QLatin1Char('@')) || address.contains(QLatin1Char(',')))
            return std::nullopt;
        QUrl mail;
        mail.setScheme(QStringLiteral("mailto"));
        mail.setPath(address);
        const QUrlQuery given(url);
        QUrlQuery kept;
        // Keys are matched case-insensitively, only the first subject and the first body are kept,
        // and every other field is dropped. Values are re-encoded after they were decoded.
        for (const auto &[key, value] : given.queryItems(QUrl::FullyDecoded)) {
            const QString name = key.toLower();
            if ((name == QLatin1String("subject") || name == QLatin1String("body")) && !kept.hasQueryItem(name))
                kept.addQueryItem(name, QString(QUrl::toPercentEncoding(value)));
        }
        if (!kept.isEmpty())
            mail.setQuery(kept);
        return mail;
    }
    if (scheme == QLatin1String("tel")) {
        const QString number = url.path(QUrl::FullyDecoded);
        if (number.isEmpty())
            return std::nullopt;
        // The number may hold only digits and the characters + - ( ) . and space; anything else
        // refuses the whole payload.
        for (const QChar c : number) {
            if (!c.isDigit() && !QStringLiteral("+-(). ").contains(c))
                return std::nullopt;
        }
        QUrl tel;
        tel.setScheme(QStringLiteral("tel"));
        tel.setPath(number);
        return tel;
    }
    return std::nullopt;
}

} // namespace code_address
