#include "app/menu_bar_host.h"

#include <QLabel>
#include <QVBoxLayout>

#include "capture/menu_bar_view.h"

namespace {

// Stands in for a view that is not built yet: says so, and does nothing.
QWidget *placeholder(const QString &title, const QString &text, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    auto *heading = new QLabel(title, widget);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    auto *body = new QLabel(text, widget);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setEnabled(false);
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addStretch();
    return widget;
}

} // namespace

QWidget *makeMenuBarContent(Store &store, bool demonstration, const MenuBarHostActions &actions, QWidget *parent)
{
    return new MenuBarView(store, demonstration, MenuBarViewActions{actions.openMainApp, actions.quit}, parent);
}

QWidget *makeSettingsContent(Store &, QWidget *parent)
{
    return placeholder(QStringLiteral("Settings"), QStringLiteral("The settings are not available yet."), parent);
}
