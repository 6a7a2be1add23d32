// The full-screen overlay of an interactive capture: the frozen screen, dimmed
// outside what is being picked. Selection: a dragged rectangle. Window: the
// window under the pointer, taken with a click. Escape cancels.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

class PickOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Pick { selection, window };

    // `frozen` shows the screen at `screenGeometry`; `windows` are in screen
    // coordinates, top first.
    PickOverlay(const QPixmap &frozen, const QRect &screenGeometry, Pick pick, QList<QRect> windows);

    void start();

signals:
    // The rectangle in screen coordinates, or nothing when the user cancelled.
    void finished(std::optional<QRect> rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The rectangle being picked, in the overlay's coordinates.
    QRect current() const;
    void finish(std::optional<QRect> rect);
    void grabInput(int attemptsLeft);

    QPixmap m_frozen;
    QRect m_screen;
    Pick m_pick;
    QList<QRect> m_windows;
    std::optional<QPoint> m_pressAt;
    QPoint m_pointer;
    bool m_done = false;
};
