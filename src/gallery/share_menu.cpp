/*
 * Offers a shot's file to the desktop's sharing services as a popup menu at the pointer, and
 * carries out the entry picked. pick builds a fresh menu each time, with one entry per service
 * from desktop::shareServices. Each entry calls choose with that service, the path and the report
 * callback.
 */
#include "gallery/share_menu.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

ShareMenu::ShareMenu(std::shared_ptr<desktop::Workspace> workspace, std::shared_ptr<desktop::Clipboard> clipboard)
    : m_workspace(std::move(workspace)), m_clipboard(std::move(clipboard))
{
}

ShareMenu::~ShareMenu()
{
    // The QPointer is null once a closed menu has deleted itself, so only a menu still open is
    // deleted here.
    delete m_menu;
}

bool ShareMenu::pick(const QString &path, Report report)
{
    // Without a widget application, a workspace or a clipboard no menu is shown, and false tells
    // the caller so.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !m_workspace || !m_clipboard)
        return false;
    // One menu at a time: a second Share replaces the first.
    delete m_menu;
    m_menu = new QMenu;
    // Goes once closed; the chosen entry still runs (its deletion waits for the event loop).
    QObject::connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    for (const desktop::ShareService service : desktop::shareServices()) {
        m_menu->addAction(desktop::shareTitle(service), [this, service, path, report] {
            choose(service, path, report);
        });
    }
    m_menu->popup(QCursor::pos());
    return true;
}

void ShareMenu::choose(desktop::ShareService service, const QString &path, const Report &report)
{
    switch (service) {
    case desktop::ShareService::email:
        if (!m_workspace->mailAttachment(path))
            report(QStringLiteral("No e-mail program could be started (xdg-email)"));
        else
            report(QStringLiteral("Opened a new e-mail with the shot attached"));
        return;
    case desktop::ShareService::copy:
        m_clipboard->setFile(path);
        report(QStringLiteral("Copied file"));
        return;
    // Opening in the default application reports nothing, whether or not it succeeds.
    case desktop::ShareService::openWithDefault:
        m_workspace->open(QUrl::fromLocalFile(path));
        return;
    }
}
