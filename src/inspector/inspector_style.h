// Text styles and fills of the inspector's panels, from the application font
// and the palette, so that light and dark desktops carry through.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace inspector_style {

inline QFont scaled(const QFont &body, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = body;
    if (body.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.5, body.pointSizeF() * factor));
    else
        font.setPixelSize(std::max(10, qRound(body.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}

inline QFont headline(const QFont &body)
{
    return scaled(body, 1.0, QFont::DemiBold);
}

inline QFont caption(const QFont &body)
{
    return scaled(body, 0.85);
}

inline QColor secondary(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// The light fill behind the preview, the find row and the chips: the text
// colour over the background, faint on either palette.
inline QColor quaternaryFill(const QPalette &palette)
{
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    return fill;
}

// The same fill laid over a role's colour (the pane's background by
// default) as one opaque colour, for large areas: a translucent fill a
// hundred rows tall is blended by helper threads, and on a busy machine the
// main thread waits for them.
inline QColor quaternaryFillOver(const QPalette &palette, QPalette::ColorRole role)
{
    const QColor below = palette.color(role);
    const QColor above = quaternaryFill(palette);
    const float alpha = above.alphaF();
    const auto mix = [alpha](float under, float over) { return under + (over - under) * alpha; };
    return QColor::fromRgbF(mix(below.redF(), above.redF()), mix(below.greenF(), above.greenF()),
                            mix(below.blueF(), above.blueF()));
}

inline QColor quaternaryFillOverWindow(const QPalette &palette)
{
    return quaternaryFillOver(palette, QPalette::Window);
}

// A text field inside a section, on the find row's fill: on the section's
// own base colour a field shows only as the style's outline, which a dark
// palette draws in nearly that colour.
inline void fillField(QWidget *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, quaternaryFillOver(palette, QPalette::Base));
    field->setPalette(palette);
}

// A label that shows its text as plain text only.
inline QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

inline QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary(palette));
    label->setPalette(palette);
    return label;
}

} // namespace inspector_style
