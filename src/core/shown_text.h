// Text that comes from outside (file names, recognised text, code payloads)
// as the views show it: a line feed or an escape in a name must not break or
// overprint a cell, and markup in it must never be taken for rich text.
#pragma once

#include <QString>

namespace shown_text {

// Every control character replaced by a visible stand-in: those below U+0020
// and DEL by their Control Pictures symbols (U+2400...), the others by U+FFFD;
// line and paragraph separators by U+2424. The file keeps its real name.
QString visible(const QString &text);

// A tooltip that shows `text` as it is: escaped and marked as rich text, so
// that the tooltip neither interprets markup in it nor shows entities raw.
QString toolTip(const QString &text);

} // namespace shown_text
