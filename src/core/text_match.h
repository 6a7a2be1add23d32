// Small text tests shared by the classifiers: lower-casing, keyword tests and
// cheap necessary conditions checked before a costlier pattern search.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <QStringList>

#include <array>
#include <memory>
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
    ~Haystack();
    Haystack(Haystack &&) noexcept;
    Haystack &operator=(Haystack &&) noexcept;

    bool contains(std::string_view needle) const;
    // How many of the words occur.
    int count(Words words) const;
    bool containsAny(Words words) const;
    bool containsAll(Words words) const;

private:
    // Which pairs and (hashed) runs of four bytes occur, for a long text: a
    // keyword with one that does not occur is absent without a search.
    struct Index;
    QByteArray m_utf8;
    std::unique_ptr<Index> m_index;
};

// A shot's recognised text in the forms the classifiers test, made once and
// shared by its content group and every collection: each would otherwise
// lower-case, split and convert the same text again.
class LoweredText {
public:
    explicit LoweredText(const QString &text);

    const QString &text() const { return m_lowered; }
    // Lines split as shot_text::splitLines splits them.
    const QStringList &lines() const { return m_lines; }
    const Haystack &words() const { return m_words; }

private:
    QString m_lowered;
    QStringList m_lines;
    Haystack m_words;
};

// Number of units that may be decimal digits of some script: ASCII digits
// and everything outside ASCII.
qsizetype possibleDigitCount(QStringView text);
// Whether anything outside ASCII occurs, where case folding may equate more
// than ASCII letters.
bool hasNonAscii(QStringView text);

} // namespace text_match
