// The recording's own "Stop Recording" control: a tray icon where the desktop
// has a tray, else a small button that floats above every window without
// taking the focus, and only outside the recorded area. Lumbrix also stops a
// recording itself (tray, hot key) by interrupting the tool.
#pragma once

#include <QObject>
#include <QRect>

#include <optional>

class QSystemTrayIcon;
class QWidget;

class StopControl : public QObject {
    Q_OBJECT
public:
    // `avoid` is the recorded area: the button never lies in it.
    StopControl(const QRect &screen, const QRect &avoid, QObject *parent = nullptr);
    ~StopControl() override;

    // Where a floating button of `size` goes on `screen` outside `avoid`;
    // nothing when there is no such place on the screen.
    static std::optional<QRect> buttonPlace(const QRect &screen, const QRect &avoid, const QSize &size);

signals:
    void stopRequested();

private:
    QSystemTrayIcon *m_tray = nullptr;
    QWidget *m_button = nullptr;
};
