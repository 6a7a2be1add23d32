// The toolbar's thumbnail-size slider between a small and a large picture:
// every move writes the thumbnail size into the settings.
#pragma once

#include <QWidget>

class QSlider;
class Settings;

class ThumbnailSizeControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimum = 120;
    static constexpr int maximum = 320;

    explicit ThumbnailSizeControl(Settings &settings, QWidget *parent = nullptr);

    QSlider *slider() const { return m_slider; }

private:
    void follow();

    Settings &m_settings;
    QSlider *m_slider = nullptr;
};
