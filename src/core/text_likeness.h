// Whether two screenshots' recognised texts say the same. Shots of one layout
// (notes on the same card, terminals of one prompt, one app's notifications,
// two receipts of one shop, two invoices of one supplier) look alike to a
// picture comparison made at a size where their lines are a few pixels tall;
// their words, and their numbers where all else is the same, tell them apart,
// while the misreadings of one text read twice (at another scale, after a
// re-encode) do not. Pure; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace text_likeness {

// The words a text is compared by, sorted: runs of letters and digits holding
// a letter and at least two characters, case-folded and with the glyphs
// misread for one another written alike ("rn" as "m", "l" and "1" as "i");
// and numbers of two digits or more, written as "#" and their digits (the
// separators inside them left out, but for one between two digits, kept as
// "."); and short runs of both letters and digits (a seat's "14A", a gate, a
// flight), kept as read after a "%". Times of day, with any fraction of their
// seconds, are left out: a clock in a panel, a prompt or a log moves on while
// the shot stays the same. Single characters are left out too, which borders and icons are
// often read as.
QStringList words(const QString &recognised);

// Whether both texts have words and do not say the same. Words a misreading
// explains count as shared: a letter or so misread, a digit read as its
// look-alike, a number cut short at one end (a crop's edge, a stray mark read
// as a digit before it), a word split or joined at a line's end. A number
// left over in each text (three digits or more, or two with a separator: an
// amount, a date, a receipt's or an invoice's number) is one number in place
// of another and tells another text on its own, however long the texts: on
// receipts, invoices, orders and tickets the numbers are what tells one from
// the next. So is a code left over in each text with no character alike to
// the other's in its place (seat 14A and 27C, gate B22 and D7), however short;
// one character other (14A and 14C) is taken for a misreading. Other words
// left over, a word of one text standing where the other
// has a word that differs wholly, tell another text unless the shared words
// far outnumber them (a garbled word or two among a page read twice); so do
// many words found in one text only (another command's output), where a
// reading that merely lost a line here and there does not. Other words of two
// characters and bare numbers of two digits, as often misread or read from
// icons and borders as from text, are no evidence either way. A text without
// longer words says nothing against the other (the picture decides).
bool otherText(const QString &a, const QString &b);
bool otherWords(const QStringList &a, const QStringList &b);

// Whether a number or a code of each text is not in the other as read, one
// in place of another: a digit read as its look-alike or a number cut at a
// cropped edge, which otherWords takes for a misreading, but as well another
// seat or date on a ticket, another figure of two digits on a dashboard's
// card. No evidence by itself: what a picture that differs somewhere (a
// clock that moved on) may differ by besides.
bool otherNumbers(const QStringList &a, const QStringList &b);

// The words of words() in the order they were read, not sorted.
QStringList wordsInOrder(const QString &recognised);

// A text's sketch: each pair of words that tell texts apart read one after
// the other, distinct, as a sorted list of their hashes (the one word of a
// text of one). Pages of one vocabulary, chats of one list of contacts,
// terminals of one prompt share many words but few pairs of them; a copy
// read again shares most.
std::vector<quint32> sketch(const QString &recognised);

// Whether two texts' sketches share so little that no two readings of one
// picture explain it: each has a few entries at least, and fewer than half
// of the smaller one's are in the other, or fewer than a third of the
// larger one's. A copy read again garbles a word
// here and there; another chat, page or terminal of one layout shares its
// frame and little else. False when either has too few to tell.
bool sharesLittle(const std::vector<quint32> &a, const std::vector<quint32> &b);

// Whether two texts are other texts beyond doubt, so that no picture need
// be looked at: they share little of their words, or, too few for that to
// tell, otherWords() tells them apart. `a` and `b` are the texts' words(),
// `sketchA` and `sketchB` their sketches (or what a caller keeps of them).
bool plainlyOther(const QStringList &a, const std::vector<quint32> &sketchA, const QStringList &b,
                  const std::vector<quint32> &sketchB);

// The times of day a text shows, as read, sorted.
QStringList timesOfDay(const QString &recognised);

} // namespace text_likeness
