/*
 * A fixed-size toolbar widget that places a horizontal slider between a small and a large greyed
 * picture and binds it both ways to the thumbnail size in the settings: moving the slider writes
 * the size, and a change in the settings moves the slider without writing back.
 */
#include "window/thumbnail_size_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

#include "core/settings.h"
#include "platform/symbols.h"

namespace {

QLabel *symbolLabel(const QString &symbol, int pointSize, QSize frame, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(frame);
    label->setAlignment(Qt::AlignCenter);
    // Points as the font would draw them, so the two pictures keep their proportion.
    const int pixels = qRound(pointSize * parent->logicalDpiY() / 72.0);
    // The Disabled mode draws the icon greyed; a null icon yields an empty pixmap and so an empty
    // label.
    label->setPixmap(symbols::icon(symbol).pixmap(QSize(pixels, pixels), QIcon::Disabled));
    return label;
}

} // namespace

ThumbnailSizeControl::ThumbnailSizeControl(Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(QStringLiteral("photo"), 12, QSize(20, 24), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    // The range is set before follow() sets the value, because QSlider clamps any value to its
    // range, which starts as 0 to 99.
    m_slider->setRange(minimum, maximum);
    m_slider->setFixedWidth(120);
    m_slider->setAccessibleName(QStringLiteral("Thumbnail Size"));
    layout->addWidget(m_slider);
    layout->addWidget(symbolLabel(QStringLiteral("photo.fill"), 17, QSize(22, 24), this));
    setFixedSize(190, 32);
    setToolTip(QStringLiteral("Adjust thumbnail size"));

    // Runs before the valueChanged connection exists, so the initial value writes nothing back
    // into the settings.
    follow();
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { m_settings.setThumbSize(value); });
    connect(&settings, &Settings::thumbSizeChanged, this, &ThumbnailSizeControl::follow);
}

void ThumbnailSizeControl::follow()
{
    // Rounds half away from zero, e.g. a layout size of 180.5 gives 181; when the slider already
    // shows that value, nothing happens.
    const double size = m_settings.thumbSizeForLayout();
    const int value = static_cast<int>(std::lround(size));
    if (m_slider->value() == value)
        return;
    // Blocking signals keeps this setValue from emitting valueChanged, which would write the size
    // back into the settings from inside their own change notification.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(value);
}
