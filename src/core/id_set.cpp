#include "core/id_set.h"

IdSet::IdSet(std::vector<qint64> ids)
    : m_ids(std::move(ids))
{
    // The full-text index hands its matches over in ascending order already.
    if (!std::is_sorted(m_ids.begin(), m_ids.end()))
        std::sort(m_ids.begin(), m_ids.end());
    m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
    if (m_ids.empty())
        return;
    m_low = m_ids.front();
    const quint64 span = quint64(m_ids.back()) - quint64(m_low);
    // At most eight bytes of bits for each id (as much as the id itself),
    // or 4 kB whatever the count.
    if (span / 64 > m_ids.size() + 512)
        return;
    m_bits.assign(size_t(span / 64 + 1), 0);
    for (const qint64 id : m_ids) {
        const quint64 offset = quint64(id) - quint64(m_low);
        m_bits[offset / 64] |= quint64(1) << (offset % 64);
    }
}
