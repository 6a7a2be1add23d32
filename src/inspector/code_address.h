// Which code payloads may be opened, and as what. A payload comes from an
// image anyone could have made: a file address or a custom scheme handed to
// the desktop could start a program, and some mail programs attach whatever
// file an "attach" field names.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace code_address {

// Web addresses (http, https, with a host), mail addresses (mailto: the
// address, with at most a subject and a body) and telephone numbers (tel);
// nothing for anything else.
std::optional<QUrl> openable(const QString &payload);

} // namespace code_address
