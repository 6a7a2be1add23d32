#include "app/tray_item.h"

#include <QCursor>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/popup_placement.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace {

constexpr int panelWidth = 430;
constexpr qint64 sameClickMs = 300;

} // namespace

MenuBarItemBinding::MenuBarItemBinding(Store &store, bool isCompanion, TrayItem &item, QObject *parent)
    : QObject(parent), m_store(store), m_isCompanion(isCompanion), m_item(item)
{
    connect(&m_store, &Store::showMenuBarChanged, this, &MenuBarItemBinding::follow);
    follow();
}

bool MenuBarItemBinding::isInserted(bool isCompanion, bool showMenuBar)
{
    return isCompanion && showMenuBar;
}

void MenuBarItemBinding::insertionChangedByUser(bool inserted)
{
    if (m_isCompanion && inserted != m_store.showMenuBar())
        m_store.setShowMenuBar(inserted);
}

void MenuBarItemBinding::follow()
{
    m_item.setVisible(isInserted(m_isCompanion, m_store.showMenuBar()));
}

SystemTrayItem::SystemTrayItem(std::function<QWidget *(QWidget *parent)> makeContent, QObject *parent)
    : QObject(parent), m_makeContent(std::move(makeContent))
{
}

SystemTrayItem::~SystemTrayItem()
{
    delete m_panel;
}

void SystemTrayItem::setVisible(bool visible)
{
    // Made on first showing, so a process that never shows it never talks to
    // the tray at all.
    if (!m_icon && visible) {
        m_icon = new QSystemTrayIcon(symbols::icon(QStringLiteral("camera.viewfinder")), this);
        m_icon->setToolTip(QStringLiteral("Lumbrix"));
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                togglePanel();
        });
    }
    if (m_icon)
        m_icon->setVisible(visible);
    if (!visible)
        closePanel();
}

void SystemTrayItem::closePanel()
{
    if (m_panel)
        m_panel->hide();
}

bool SystemTrayItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Hide)
        m_sinceHidden.start();
    return QObject::eventFilter(watched, event);
}

void SystemTrayItem::togglePanel()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_sinceHidden.isValid() && m_sinceHidden.elapsed() < sameClickMs)
        return;
    if (!m_panel) {
        m_panel = new QWidget(nullptr, Qt::Popup);
        m_panel->installEventFilter(this);
        m_panel->setWindowTitle(QStringLiteral("Lumbrix"));
        auto *layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_makeContent(m_panel));
        m_panel->setFixedWidth(panelWidth);
    }
    // Under the item when the tray tells where it is, else at the pointer;
    // kept on the screen either way.
    const QRect item = m_icon ? m_icon->geometry() : QRect();
    const QRect anchor = item.isValid() ? item : QRect(QCursor::pos(), QSize(0, 0));
    const QRect available = popup_placement::availableAround(anchor);
    // A top-level window grows with its layout but never shrinks back: the
    // content of the last opening (more rows, a longer status) is not this one's.
    // Layouts of a hidden window do not run on their own: those inside it that
    // changed since it closed settle first, innermost first, so that the panel
    // measures its content as it is now.
    const QList<QWidget *> inside = m_panel->findChildren<QWidget *>();
    for (auto it = inside.crbegin(); it != inside.crend(); ++it) {
        if (QLayout *own = (*it)->layout())
            own->activate();
    }
    QLayout *layout = m_panel->layout();
    layout->invalidate();
    layout->activate();
    const int content = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth)
                                                    : layout->totalSizeHint().height();
    m_panel->resize(panelWidth, std::min(content, available.height()));
    m_panel->move(popup_placement::place(anchor, m_panel->size(), available));
    m_panel->show();
}
