/*
 * Asks the X server, through Qt's xcb connection, for the root window's children and walks them
 * from top to bottom. It keeps those that are viewable, not override-redirect and of class
 * InputOutput, and returns each one's outer rectangle. Each reply is freed by its unique_ptr.
 */
#include "x11_windows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <memory>

QList<QRect> visibleTopLevelWindows()
{
    QList<QRect> result;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Any non-X11 platform gives an empty list.
    if (!x11 || !x11->connection())
        return result;
    xcb_connection_t *c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &free);
    if (!tree)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The tree lists bottom to top.
    for (int i = count - 1; i >= 0; --i) {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &free);
        if (!geometry)
            continue;
        const int border = geometry->border_width;
        // The border lies on both sides. An 800x600 window with border 1 gives 802x602, placed at
        // the outer corner that x and y report.
        result.append(QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border));
    }
    return result;
}
