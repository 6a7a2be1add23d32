// Reading xdg-settings' answer for the default web browser.
#include <gtest/gtest.h>

#include "platform/default_browser.h"
#include "support/qt_printers.h"

// Each answer must be one bare file name ending in .desktop, optionally padded with whitespace.
// Empty, suffix-less, multi-line, path-bearing and suffix-only answers all yield an empty id.
TEST(DefaultBrowser, TheAnswerNamesOneDesktopFile)
{
    struct Case {
        QByteArray answer;
        QString id;
    };
    const Case cases[] = {
        {"firefox-esr.desktop\n", "firefox-esr"},
        {"  org.mozilla.firefox.desktop  \n", "org.mozilla.firefox"},
        {"", ""},
        {"\n", ""},
        {"firefox", ""},
        {"a.desktop\nb.desktop\n", ""},
        {"../evil.desktop\n", ""},
        {"sub/dir.desktop\n", ""},
        {".desktop\n", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(default_browser::entryId(c.answer), c.id) << c.answer.toStdString();
}
