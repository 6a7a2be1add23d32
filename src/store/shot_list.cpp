/*
 * Implements ShotList as a view of a shared library list. Without positions it is a run of the
 * records from m_offset; with positions it is a run of the position vector, whose entries index
 * the records. mid only moves the offset and length, so slices share both.
 */
#include "store/shot_list.h"

#include <algorithm>

ShotList::ShotList(QList<Shot> library)
    : m_library(std::move(library))
    , m_length(m_library.size())
{
}

ShotList::ShotList(QList<Shot> library, std::shared_ptr<const Positions> positions)
    : m_library(std::move(library))
    , m_positions(std::move(positions))
    , m_length(m_positions ? qsizetype(m_positions->size()) : m_library.size())
{
}

ShotList::const_iterator ShotList::begin() const
{
    if (m_positions)
        return const_iterator(m_library.constData(), m_positions->data() + m_offset, 0);
    return const_iterator(m_library.constData() + m_offset, nullptr, 0);
}

ShotList ShotList::mid(qsizetype position, qsizetype length) const
{
    ShotList slice = *this;
    // On a list of 10, mid(8, 5) gives 2 shots, and mid(12) gives an empty list at the end.
    position = std::clamp<qsizetype>(position, 0, m_length);
    const qsizetype rest = m_length - position;
    slice.m_offset = m_offset + position;
    slice.m_length = length < 0 ? rest : std::min(length, rest);
    return slice;
}

QList<Shot> ShotList::toList() const
{
    // A whole list without positions hands back the library list itself instead of building a new
    // one.
    if (!m_positions && m_offset == 0 && m_length == m_library.size())
        return m_library;
    return QList<Shot>(begin(), end());
}

bool ShotList::isSharedWith(const ShotList &other) const
{
    return m_library.constData() == other.m_library.constData() && m_positions == other.m_positions
        && m_offset == other.m_offset && m_length == other.m_length;
}

bool ShotList::operator==(const ShotList &other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

bool operator==(const ShotList &a, const QList<Shot> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
