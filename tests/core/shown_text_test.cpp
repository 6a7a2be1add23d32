/*
 * Tests shown_text. visible() replaces C0 controls and DEL with their Control Pictures symbols, C1
 * controls with U+FFFD, and line and paragraph separators with U+2424, while letters, emoji and
 * joiners pass unchanged. toolTip() escapes markup characters and wraps non-empty text in qt tags,
 * so a file name is shown literally and not rendered as rich text.
 */
#include "core/shown_text.h"

#include <gtest/gtest.h>

TEST(ShownText, ControlCharactersBecomeVisibleStandIns)
{
    struct Case {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"plain name.png", "plain name.png"},
        {"line\nfeed.png", QString("line") + QChar(0x240A) + "feed.png"},
        {"\x1b[2Jclear.png", QString(QChar(0x241B)) + "[2Jclear.png"},
        {"tab\tcr\r.png", QString("tab") + QChar(0x2409) + "cr" + QChar(0x240D) + ".png"},
        {QString("nul") + QChar(0) + "del" + QChar(0x7F), QString("nul") + QChar(0x2400) + "del" + QChar(0x2421)},
        {QString("c1") + QChar(0x85) + QChar(0x9B), QString("c1") + QChar(0xFFFD) + QChar(0xFFFD)},
        {QString("para") + QChar(0x2028) + QChar(0x2029), QString("para") + QChar(0x2424) + QChar(0x2424)},
        // Letters of any script, emoji and joiners are no control characters.
        {"Écran 日本 👍🏽 a\u200db", "Écran 日本 👍🏽 a\u200db"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown_text::visible(c.text), c.shown) << c.text.toStdString();
}

TEST(ShownText, ToolTipsShowMarkupAsText)
{
    // Empty input stays empty, without the qt wrapper.
    EXPECT_EQ(shown_text::toolTip(""), "");
    EXPECT_EQ(shown_text::toolTip("<img src=\"/a.png\"> & 42"), "<qt>&lt;img src=&quot;/a.png&quot;&gt; &amp; 42</qt>");
    EXPECT_EQ(shown_text::toolTip("a.png"), "<qt>a.png</qt>");
}
