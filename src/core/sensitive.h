// Finds text that looks like a secret or a personal detail (keys, tokens,
// password assignments, card numbers, e-mail addresses) in recognised text.
// What it finds is itself secret: callers must never log or print a match.
#pragma once

#include <QString>
#include <QStringList>

namespace sensitive {

// Distinct kind names ("API key", "Token", "Password", "Card", "Email") in the
// order each is first found.
QStringList kinds(const QString &text);

// The matched texts of every finding as they stand in the text: by kind in
// the order above, then by position. A match that overlaps an earlier one is
// left out. A key, token or password runs on over the lines that plainly go
// on with its value, so that covering the lines it runs on covers it whole.
QStringList matches(const QString &text);

} // namespace sensitive
