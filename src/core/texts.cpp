#include "core/texts.h"

#include <QMutex>

#include <optional>

#include "platform/default_browser.h"

namespace texts {

namespace {

QMutex browserMutex;
std::optional<WebBrowser> chosenBrowser;

WebBrowser lookUpBrowser()
{
    const std::optional<desktop_entries::DesktopEntry> entry = default_browser::lookUp();
    if (!entry)
        return WebBrowser{QStringLiteral("Web Browser"), QString()};
    return WebBrowser{entry->name, entry->id};
}

} // namespace

WebBrowser webBrowser()
{
    // Shots are grouped on worker threads too; the first caller asks the desktop.
    QMutexLocker lock(&browserMutex);
    if (!chosenBrowser)
        chosenBrowser = lookUpBrowser();
    return *chosenBrowser;
}

void setWebBrowser(WebBrowser browser)
{
    QMutexLocker lock(&browserMutex);
    chosenBrowser = std::move(browser);
}

} // namespace texts
