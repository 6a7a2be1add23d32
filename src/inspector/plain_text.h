// Shot text (names, recognised text, payloads, tags) comes from outside: it is
// shown as plain text only, with control characters made visible, so that a
// payload can neither forge lines nor be read as markup.
#pragma once

#include <QString>

namespace plain_text {

// Control characters replaced by their visible pictures (U+2400 block); line
// breaks and tabs are kept when `keepLines` is set.
QString visible(const QString &text, bool keepLines = false);

// The same on one line, for a label or a chip.
inline QString oneLine(const QString &text)
{
    return visible(text, false);
}

// A tooltip that shows the text as it is: escaped, so that Qt does not take
// text that looks like markup for rich text.
QString toolTip(const QString &text);

} // namespace plain_text
