// One shot of the published library, found by its id.
#include "store/store.h"

std::optional<Shot> Store::shotWithID(qint64 id) const
{
    const qsizetype position = m_library->positionOf(id);
    if (position < 0)
        return std::nullopt;
    return m_library->shots().at(position);
}
