/*
 * Builds the hidden, frameless, always-on-top tool window that floating panels start from, with a
 * thin styled frame and a margin-free vertical layout.
 */
#include "capture/floating_panel.h"

#include <QVBoxLayout>

namespace floating_panel {

QFrame *create(const QString &title)
{
    auto *panel = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    panel->setWindowTitle(title);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

} // namespace floating_panel
