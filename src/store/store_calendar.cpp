// Translation of a shot's text in the browser and calendar events from dates
// found in it.
#include "store/store.h"

#include "store/calendar_event.h"
#include "store/translation_page.h"

void Store::translateText(const Shot &shot)
{
    if (shot.ocr.isEmpty()) {
        setStatus(QStringLiteral("No text to translate"));
        return;
    }
    // The text leaves the computer: a protected shot asks first.
    withAccess({shot}, [this, shot] {
        const QUrl url = translation_page::url(withWholeText(shot).ocr);
        if (url.isValid() && m_deps.workspace)
            m_deps.workspace->open(url);
    });
}

void Store::createCalendarEvent(const Shot &shot, TimeStamp date)
{
    // The summary is the shot's own text: a protected shot asks first.
    withAccess({shot}, [this, shot, date] {
        const QString calendar = calendar_event::text(withWholeText(shot).titleGuess(), shot.name, dateTimeOf(date),
                                                      dateTimeOf(now()), QUuid::createUuid());
        const QString path = calendar_event::write(calendar);
        if (path.isEmpty()) {
            setFailureStatus(QStringLiteral("Could not create calendar event"));
            return;
        }
        if (m_deps.workspace)
            m_deps.workspace->open(QUrl::fromLocalFile(path));
        setStatus(QStringLiteral("Opened event in Calendar"));
    });
}
