// The icon of an application, found from its desktop id or, failing that, its shown name, and
// remembered (found or not) for the life of the process. Main thread only.
#pragma once

#include <QIcon>
#include <QString>

namespace app_icons {

// A null icon when none is found. An empty `bundleID` counts as none given. Results are kept
// per key: the bundle id when given, else the name exactly as passed.
QIcon icon(const QString &name, const QString &bundleID = QString());

} // namespace app_icons
