#include "window/window_style.h"

namespace {

QFont scaled(const QFont &body, double factor, QFont::Weight weight)
{
    QFont font = body;
    if (body.pointSizeF() > 0)
        font.setPointSizeF(body.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(body.pixelSize() * factor));
    font.setWeight(weight);
    return font;
}

QColor mixed(const QColor &a, const QColor &b, double amountOfB)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * amountOfB,
                            a.greenF() + (b.greenF() - a.greenF()) * amountOfB,
                            a.blueF() + (b.blueF() - a.blueF()) * amountOfB);
}

} // namespace

namespace window_style {

QFont titleFont(const QFont &body)
{
    return scaled(body, 15.0 / 13.0, QFont::DemiBold);
}

QFont headlineFont(const QFont &body)
{
    return scaled(body, 1.0, QFont::DemiBold);
}

QFont captionFont(const QFont &body)
{
    QFont font = scaled(body, 10.0 / 13.0, QFont::Normal);
    // Desktop body text is smaller than 13 points; a caption stays readable.
    if (font.pointSizeF() > 0 && font.pointSizeF() < 8)
        font.setPointSizeF(std::min(8.0, body.pointSizeF()));
    return font;
}

QColor secondaryText(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor tertiaryText(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.3);
    return color;
}

QColor dividerColor(const QPalette &palette)
{
    // Towards the text colour, so that the line shows on light and dark windows.
    return mixed(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.2);
}

QColor sidebarBackground(const QPalette &palette, bool windowActive)
{
    if (!windowActive)
        return palette.color(QPalette::Inactive, QPalette::Window);
    // The active sidebar sets itself off from the window a little, towards
    // the highlight, as a translucent material over the desktop would.
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return mixed(mixed(window, palette.color(QPalette::Active, QPalette::Mid), 0.12),
                 palette.color(QPalette::Active, QPalette::Highlight), 0.04);
}

} // namespace window_style
