// The divider right of the sidebar and the one left of the inspector: a thin
// line with a wider grip. A drag sets the pane's width from the width it had
// when the drag began plus the pointer's travel, within the pane's limits, so
// moving past a limit and back returns to the width under the pointer.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The thin line between two areas.
class DividerLine : public QWidget {
    Q_OBJECT

public:
    explicit DividerLine(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

namespace divider {

enum class Side { sidebar, inspector };

inline constexpr double sidebarMin = 180, sidebarMax = 300;
inline constexpr double inspectorMin = 240, inspectorMax = 460;

// The sidebar grows as the pointer moves right, the inspector as it moves left.
double dragWidth(Side side, double startWidth, double dx);

} // namespace divider

class PaneDivider : public QWidget {
    Q_OBJECT

public:
    static constexpr int hitWidth = 9;

    // `width` reads the pane's width, `setWidth` applies a new one during the drag.
    PaneDivider(divider::Side side, std::function<double()> width, std::function<void(double)> setWidth,
                QWidget *parent = nullptr);

    bool isDragging() const { return m_startWidth.has_value(); }

signals:
    // The drag ended; `width` is where it left the pane.
    void dragFinished(double width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    divider::Side m_side;
    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    std::optional<double> m_pressX;
    std::optional<double> m_startWidth;
    double m_lastWidth = 0;
};
