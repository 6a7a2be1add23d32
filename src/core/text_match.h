// Small text tests shared by the classifiers: lower-casing, keyword tests and
// cheap necessary conditions checked before a costlier pattern search.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <span>
#include <string_view>

namespace text_match {

// Keywords in UTF-8.
using Words = std::span<const std::string_view>;

// Full Unicode lower case, with a fast path for plain ASCII text.
QString lowered(const QString &text);

// A text prepared for many plain, case-sensitive substring tests: the
// classifiers try dozens of keywords on every shot of every reload.
class Haystack {
public:
    explicit Haystack(QStringView text);

    bool contains(std::string_view needle) const;
    // How many of the words occur.
    int count(Words words) const;
    bool containsAny(Words words) const;
    bool containsAll(Words words) const;

private:
    QByteArray m_utf8;
};

// Number of units that may be decimal digits of some script: ASCII digits
// and everything outside ASCII.
qsizetype possibleDigitCount(QStringView text);
// Whether anything outside ASCII occurs, where case folding may equate more
// than ASCII letters.
bool hasNonAscii(QStringView text);

} // namespace text_match
