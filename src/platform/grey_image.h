// Grey-level copies of images for the recognisers.
#pragma once

#include <QImage>

// An 8-bit grey copy of `image`; transparent parts are laid on white, as a viewer shows them.
QImage greyOnWhite(const QImage &image);

// As greyOnWhite, except where ink stands out of the ground beside it by few shades of that grey
// (the recognisers take ink so close to its ground for none): colours of one grey shade, purple
// on green or grey on green, or grey on a grey near it. Then the grey is taken from the colour
// channel, or the difference of two, in which ink stands out of the ground beside it the most
// (the grey itself where none does by much more), stretched over the whole range with the
// picture's most common shades light.
QImage greyKeepingContrast(const QImage &image);
