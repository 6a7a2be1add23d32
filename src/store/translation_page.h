// The web page that translates a shot's recognised text into English.
#pragma once

#include <QString>
#include <QUrl>

namespace translation_page {

// Longest text sent, in user-perceived characters.
inline constexpr int maxCharacters = 5000;

// HTTPS, path "/", with the query items sl=auto, tl=en, text and op=translate
// in this order; every query value is fully percent-encoded so that "+", "&"
// and line breaks reach the service as typed.
QUrl url(const QString &text);

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString &text, int count);

} // namespace translation_page
