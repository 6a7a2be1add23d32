// An image format whose decode waits, once it has begun, until the test lets it go, so that a
// test can act while a decode is under way. Files whose content begins with `magic` are in it.
#pragma once

#include <QSemaphore>

namespace held_image_format {

inline constexpr char magic[] = "HELD-IMAGE";
// Released when a decode has begun and when it has ended; `go` lets a decode that began go on.
QSemaphore &begun();
QSemaphore &go();
QSemaphore &ended();

} // namespace held_image_format
