// The borderless windows that float above the others (the capture shelf,
// quick find): with a thin frame of the style's, since without a window
// manager's border and shadow their edges would melt into a window of the
// same colour below.
#pragma once

#include <QFrame>
#include <QString>

namespace floating_panel {

// A hidden top-level frame with an empty vertical layout of no margins.
QFrame *create(const QString &title);

} // namespace floating_panel
