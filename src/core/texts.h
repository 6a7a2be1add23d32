// Texts shown to the user that name a part of the desktop, worded for Linux.
// Kept together so that every window says them the same way.
#pragma once

#include <QString>

namespace texts {

inline QString cannotUnlockSensitive()
{
    return QStringLiteral("Cannot unlock sensitive previews on this computer");
}

} // namespace texts
