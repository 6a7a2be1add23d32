#include "platform/popup_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace popup_placement {
namespace {

// Where a span of `length` starts along one axis: at `after` when it fits
// before `end`, else ending at `before` when it fits from `start`, else on
// the side with more room; then inside [start, end), its start winning when
// it cannot fit at all.
int along(int before, int after, int length, int start, int end)
{
    int at = after;
    if (after + length > end) {
        const int turned = before - length;
        if (turned >= start || before - start > end - after)
            at = turned;
    }
    return std::max(start, std::min(at, end - length));
}

} // namespace

QPoint place(const QRect &anchor, const QSize &size, const QRect &available)
{
    // Below the anchor, else above it; from its left edge, else back from its right edge.
    const int x = along(anchor.left() + std::max(anchor.width(), 0), anchor.left(), size.width(), available.left(),
                        available.left() + available.width());
    const int y = along(anchor.top(), anchor.top() + std::max(anchor.height(), 0), size.height(), available.top(),
                        available.top() + available.height());
    return {x, y};
}

QRect availableAround(const QRect &anchor)
{
    QScreen *screen = QGuiApplication::screenAt(anchor.isEmpty() ? anchor.topLeft() : anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint onScreen(const QRect &anchor, const QSize &size)
{
    const QRect available = availableAround(anchor);
    return available.isEmpty() ? anchor.topLeft() : place(anchor, size, available);
}

} // namespace popup_placement
