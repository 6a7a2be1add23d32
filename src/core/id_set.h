// A set of catalogue ids, kept in ascending order. Where the ids are dense
// enough it also holds one bit per id over their range: a search that
// matches most of a 100,000-shot library is tested for every shot on every
// keystroke, and a bit is far cheaper to test than a hash or a search.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

class IdSet {
public:
    IdSet() = default;
    // Takes ids in any order; duplicates count once.
    explicit IdSet(std::vector<qint64> ids);

    bool contains(qint64 id) const
    {
        if (m_bits.empty())
            return std::binary_search(m_ids.begin(), m_ids.end(), id);
        const quint64 offset = quint64(id) - quint64(m_low);
        return offset / 64 < m_bits.size() && (m_bits[offset / 64] >> (offset % 64)) & 1;
    }
    qsizetype size() const { return qsizetype(m_ids.size()); }
    bool isEmpty() const { return m_ids.empty(); }
    // Ascending.
    std::vector<qint64>::const_iterator begin() const { return m_ids.begin(); }
    std::vector<qint64>::const_iterator end() const { return m_ids.end(); }

private:
    std::vector<qint64> m_ids;
    qint64 m_low = 0;
    // Empty when the ids are too spread out for bits to pay.
    std::vector<quint64> m_bits;
};
