// The headless "--scan" run: bring the catalogue up to date, print a summary
// of the library and exit, with no display and no event loop.
#pragma once

#include <QStringList>

#include "store/store_dependencies.h"

namespace headless_scan {

// Needs a QCoreApplication. Returns the exit status (0); a catalogue that
// cannot be opened ends the process before anything is printed.
int run(const QStringList &arguments, StoreDependencies dependencies);

} // namespace headless_scan
