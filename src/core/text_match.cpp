/*
 * Lower-cases text, with a fast path for pure ASCII, and answers many case-sensitive keyword tests
 * on one text. Haystack converts the text to UTF-8 once; from 512 bytes on, it also records which
 * byte pairs and hashed four-byte runs occur, so most absent keywords fail a bit test before
 * memmem runs. count, containsAny and containsAll each call contains once per keyword. LoweredText
 * lowers the text once, then splits and indexes that lowered copy; m_lines and m_words read
 * m_lowered, so it must stay declared first.
 */
#include "core/text_match.h"

#include "core/shot.h"

#include <cstring>

namespace text_match {

QString lowered(const QString &text)
{
    // Non-ASCII text takes QString::toLower for full Unicode mapping; otherwise only A to Z
    // change, on a copy.
    if (hasNonAscii(text))
        return text.toLower();
    QString result = text;
    char16_t *data = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0, n = result.size(); i < n; ++i) {
        if (data[i] >= u'A' && data[i] <= u'Z')
            data[i] = char16_t(data[i] + (u'a' - u'A'));
    }
    return result;
}

struct Haystack::Index {
    // Each map has 65536 bits in 1024 words; a byte pair indexes it directly, so the pair map has
    // no collisions.
    static constexpr size_t bits = 1 << 16;
    std::array<quint64, bits / 64> pairs {};
    std::array<quint64, bits / 64> quads {};

    static size_t pairAt(const char *at) { return size_t(quint8(at[0])) << 8 | quint8(at[1]); }
    static size_t quadAt(const char *at)
    {
        quint32 word;
        std::memcpy(&word, at, 4);
        // Keeps bits 16 to 31 of the product, a 16-bit index. Two runs can share a bit, so a set
        // bit means only "maybe"; a clear bit means absent. Indexing and lookup share this
        // function, so byte order agrees.
        return (word * 0x9E3779B1u) >> 16;
    }
    static void set(std::array<quint64, bits / 64> &map, size_t bit) { map[bit / 64] |= quint64(1) << (bit % 64); }
    static bool has(const std::array<quint64, bits / 64> &map, size_t bit)
    {
        return (map[bit / 64] >> (bit % 64)) & 1;
    }
};

namespace {

// Below this the maps cost more to clear than the searches they save.
constexpr qsizetype indexedFrom = 512;

} // namespace

// A UTF-8 substring test gives the same answer as a UTF-16 one (lone
// surrogates become U+FFFD, which no keyword holds), and memmem is much faster.
Haystack::Haystack(QStringView text)
    : m_utf8(text.toUtf8())
{
    const qsizetype n = m_utf8.size();
    if (n < indexedFrom)
        return;
    m_index = std::make_unique<Index>();
    const char *data = m_utf8.constData();
    for (qsizetype i = 0; i + 1 < n; ++i)
        Index::set(m_index->pairs, Index::pairAt(data + i));
    for (qsizetype i = 0; i + 3 < n; ++i)
        Index::set(m_index->quads, Index::quadAt(data + i));
}

Haystack::~Haystack() = default;
Haystack::Haystack(Haystack &&) noexcept = default;
Haystack &Haystack::operator=(Haystack &&) noexcept = default;

bool Haystack::contains(std::string_view needle) const
{
    if (needle.empty())
        return true;
    // A needle of three bytes is checked by its two pairs, then searched; one of four or more is
    // checked by every four-byte run.
    if (m_index && needle.size() >= 2) {
        const char *at = needle.data();
        const size_t n = needle.size();
        if (n < 4) {
            for (size_t i = 0; i + 1 < n; ++i) {
                if (!Index::has(m_index->pairs, Index::pairAt(at + i)))
                    return false;
            }
            // A pair that occurs is the whole answer for a needle of two.
            if (n == 2)
                return true;
        } else {
            for (size_t i = 0; i + 3 < n; ++i) {
                if (!Index::has(m_index->quads, Index::quadAt(at + i)))
                    return false;
            }
        }
    }
    return memmem(m_utf8.constData(), size_t(m_utf8.size()), needle.data(), needle.size()) != nullptr;
}

int Haystack::count(Words words) const
{
    int n = 0;
    for (const std::string_view word : words)
        n += contains(word) ? 1 : 0;
    return n;
}

bool Haystack::containsAny(Words words) const
{
    for (const std::string_view word : words) {
        if (contains(word))
            return true;
    }
    return false;
}

bool Haystack::containsAll(Words words) const
{
    for (const std::string_view word : words) {
        if (!contains(word))
            return false;
    }
    return true;
}

LoweredText::LoweredText(const QString &text)
    : m_lowered(lowered(text)), m_lines(shot_text::splitLines(m_lowered)), m_words(m_lowered)
{
}

qsizetype possibleDigitCount(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Any unit from 0x80 up counts, so "é" adds one, as does an Arabic-Indic digit.
        n += ((u >= u'0' && u <= u'9') || u >= 0x80) ? 1 : 0;
    }
    return n;
}

bool hasNonAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return true;
    }
    return false;
}

} // namespace text_match
