// Grey-level copies of images for the recognisers.
#pragma once

#include <QImage>

// An 8-bit grey copy of `image`; transparent parts are laid on white, as a viewer shows them.
QImage greyOnWhite(const QImage &image);
