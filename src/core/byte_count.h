// File sizes as people read them: decimal units, as file managers show them.
#pragma once

#include <QString>

namespace byte_count {

// "Zero KB", "1 byte", "999 bytes", "12 KB", "1.2 MB", "3.46 GB": kilobytes
// without decimals, megabytes with one, larger units with two, trailing zeros dropped.
QString fileStyle(qint64 bytes);

} // namespace byte_count
