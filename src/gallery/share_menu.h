// The sharing choices Linux offers for a shot's file, as a menu at the
// pointer: a new e-mail with the file attached (xdg-email), the file on the
// clipboard, or the file in its default application.
#pragma once

#include <QMenu>
#include <QPointer>

#include <memory>

#include "platform/desktop_services.h"

class ShareMenu : public desktop::SharePicker {
public:
    ShareMenu(std::shared_ptr<desktop::Workspace> workspace, std::shared_ptr<desktop::Clipboard> clipboard);
    ~ShareMenu() override;

    bool pick(const QString &path, Report report) override;
    // Carries out one choice for a file, as the menu's entries do.
    void choose(desktop::ShareService service, const QString &path, const Report &report);

    // The menu last shown (for tests).
    QMenu *menu() const { return m_menu; }

private:
    std::shared_ptr<desktop::Workspace> m_workspace;
    std::shared_ptr<desktop::Clipboard> m_clipboard;
    QPointer<QMenu> m_menu;
};
