// Membership of one shot in the current filter.
#include "store/store.h"

bool Store::matchesFilter(const Shot &shot) const
{
    const LibrarySnapshot &library = *m_library;
    // The published record's collection matches are known; any other copy of
    // the shot has them worked out.
    const qsizetype position = library.positionOf(shot.id);
    const bool published = position >= 0 && library.shots().at(position) == shot;
    return library.matches(m_filter, library.filterContext(m_filter, now()), shot, published ? position : -1);
}
