// The window's look on Linux: a sidebar background that follows the window's
// active state, and a toolbar without a line under it. Both paint from the
// palette only.
#pragma once

#include <QToolBar>
#include <QWidget>

// Paints the sidebar background behind its children.
class SidebarMaterial : public QWidget {
    Q_OBJECT

public:
    explicit SidebarMaterial(QWidget *parent = nullptr);

    // The colour painted now.
    QColor currentColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A toolbar that draws only the window colour: no frame, no bottom line.
class ChromelessToolBar : public QToolBar {
    Q_OBJECT

public:
    explicit ChromelessToolBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
