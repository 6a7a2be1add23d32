// The shared panels the menus reach through the store: the pin board, the
// quick-find panel and the capture shelf.
#include "store/store.h"

void Store::pin(const QList<Shot> &shots)
{
    if (shots.isEmpty())
        return;
    withAccess(shots, [this, shots] {
        if (!m_deps.pins)
            return;
        for (const Shot &shot : shots)
            m_deps.pins->pin(shot);
    });
}

void Store::unpinAll()
{
    if (m_deps.pins)
        m_deps.pins->unpinAll();
}

void Store::toggleQuickFind()
{
    if (!m_deps.quickFind)
        return;
    if (m_deps.quickFind->isOpen())
        m_deps.quickFind->close();
    else
        m_deps.quickFind->open(*this);
}

void Store::prepareShelf()
{
    if (m_deps.shelf)
        m_deps.shelf->prepare(*this);
}
