// Font sizes of the companion's panels, relative to the desktop's own font.
#pragma once

#include <QFont>

inline QFont scaledFont(QFont font, double factor, int weight = -1)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    if (weight >= 0)
        font.setWeight(QFont::Weight(weight));
    return font;
}
