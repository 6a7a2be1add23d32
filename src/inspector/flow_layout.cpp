/*
 * Places a layout's items in wrapping rows. flow::measure walks the sizes left to right, starts a
 * new row when an item would pass the width limit, and returns each item's top-left corner and the
 * total size. FlowLayout owns the items in m_items and deletes any still held when it is
 * destroyed. heightForWidth, sizeHint and setGeometry all send itemSizes and m_gap through
 * measure, so the size the layout reports and the positions it sets come from the same arithmetic.
 * Hidden items count as zero-sized: they still take a position and one gap, but they are never
 * moved.
 */
#include "inspector/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace flow {

Placement measure(const QList<QSize> &sizes, std::optional<int> width, int spacing)
{
    const int limit = width.value_or(defaultLimit);
    Placement placement;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QSize &size : sizes) {
        // The x > 0 test puts an item wider than the limit on a row of its own instead of opening
        // an empty row before it. Example: with limit 260, spacing 6 and three items 100 wide, the
        // third would start at x 212; 212 + 100 = 312 > 260, so it moves to y = first row's height
        // + 6.
        if (x > 0 && x + size.width() > limit) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        placement.positions.append(QPoint(x, y));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    // The width reported is the limit, not the widest row, and the height leaves out a trailing
    // gap because spacing is added only between rows.
    placement.size = QSize(limit, y + rowHeight);
    return placement;
}

} // namespace flow

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) removes the items one at a time until it returns null, and each one is deleted
    // because the layout owns it.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            sizes.append(QSize(0, 0));
        else
            sizes.append(item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    return flow::measure(itemSizes(), width, m_gap).size.height();
}

QSize FlowLayout::sizeHint() const
{
    return flow::measure(itemSizes(), std::nullopt, m_gap).size;
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item; the height follows the width given.
    int widest = 0;
    for (const QSize &size : itemSizes())
        widest = std::max(widest, size.width());
    // Chips shorten themselves to the width they get, so the pane never has to grow for one.
    return QSize(std::min(widest, 60), heightForWidth(std::max(widest, 1)));
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QSize> sizes = itemSizes();
    const flow::Placement placement = flow::measure(sizes, rect.width(), m_gap);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->isEmpty())
            continue;
        // Positions are indexed like m_items, skipped empty items included, so sizes.at(i) and
        // positions.at(i) always describe the same item.
        m_items.at(i)->setGeometry(QRect(rect.topLeft() + placement.positions.at(i), sizes.at(i)));
    }
}
