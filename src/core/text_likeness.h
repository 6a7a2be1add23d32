// Whether two screenshots' recognised texts say the same. Shots of one layout
// (notes on the same card, terminals of one prompt, one app's notifications)
// look alike to a picture comparison made at a size where their lines are a
// few pixels tall; their words tell them apart. Pure; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace text_likeness {

// The words a text is compared by, sorted: runs of letters and digits holding
// a letter and at least two characters, case-folded and with the glyphs
// misread for one another written alike ("rn" as "m", "l" and "1" as "i").
// Numbers alone are left out (a clock, a counter, the same invoice with other
// numbers), and so are single characters, which borders and icons are often
// read as.
QStringList words(const QString &recognised);

// Whether both texts have words and do not say the same: more of their words
// are left unmatched than a re-encoded, resized, slightly cropped or marked
// copy loses to misreading, once words misread by a letter or so are matched
// too. A text without words says nothing against the other (the picture
// decides).
bool otherText(const QString &a, const QString &b);
bool otherWords(const QStringList &a, const QStringList &b);

} // namespace text_likeness
