// The symbols the capture windows show, as freedesktop theme icons.
#pragma once

#include <QIcon>
#include <QString>

namespace capture_symbols {

// The theme icon standing in for a symbol name; a null icon for a name the
// table does not know.
QIcon icon(const QString &symbol);

} // namespace capture_symbols
