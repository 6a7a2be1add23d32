// The recording's own "Stop Recording" control: a tray icon where the desktop
// has a tray, else a small button that floats above every window without
// taking the focus. A recording started from a window has no other stop.
#pragma once

#include <QObject>
#include <QRect>

class QSystemTrayIcon;
class QWidget;

class StopControl : public QObject {
    Q_OBJECT
public:
    // `avoid` is the recorded area: the button keeps out of it when it can.
    StopControl(const QRect &screen, const QRect &avoid, QObject *parent = nullptr);
    ~StopControl() override;

signals:
    void stopRequested();

private:
    QSystemTrayIcon *m_tray = nullptr;
    QWidget *m_button = nullptr;
};
