// The desktop's default web browser, as `xdg-settings get default-web-browser`
// names it: its desktop entry (name, id, icon).
#pragma once

#include <optional>

#include "platform/desktop_entries.h"

namespace default_browser {

// Asks xdg-settings (by its absolute path; a bounded wait) and reads the entry
// it names; nothing when there is no tool, no default or no such entry.
std::optional<desktop_entries::DesktopEntry> lookUp();

// The desktop entry id in xdg-settings' answer ("firefox-esr.desktop\n" is
// "firefox-esr"); empty when the answer names no desktop file.
QString entryId(const QByteArray &answer);

} // namespace default_browser
