/*
 * Checks translation_page::url: an HTTPS address with the query items sl, tl, text and op in a
 * fixed order, and text that survives encoding and decoding exactly as typed. The text is cut to
 * 5000 characters, where a flag of four UTF-16 units counts as one character and is never split.
 */
#include "store/translation_page.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(TranslationPageTest, QueryItemsInOrderOverHttps)
{
    const QUrl url = translation_page::url("Hallo Welt");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/");
    EXPECT_FALSE(url.host().isEmpty());
    // The space is encoded as %20, and the four items come in exactly this order.
    EXPECT_EQ(url.query(QUrl::FullyEncoded), "sl=auto&tl=en&text=Hallo%20Welt&op=translate");
}

TEST(TranslationPageTest, TextReachesTheServiceAsTyped)
{
    const QString rows[] = {
        "a+b=c & d#e",
        "line one\nline two",
        "100% ünïcödé 😀",
        "?x=1;y=2/",
    };
    for (const QString &text : rows) {
        const QUrl url = translation_page::url(text);
        const QString encoded = url.toString(QUrl::FullyEncoded);
        // No '+' appears: spaces are not written as '+' and a literal '+' is percent-encoded, so a
        // reader that takes '+' for a space still gets the text.
        EXPECT_FALSE(encoded.contains('+')) << encoded.toStdString();
        EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded), text) << text.toStdString();
        EXPECT_EQ(QUrlQuery(url).queryItemValue("op"), "translate");
        // Parsing the encoded string gives back an equal URL.
        EXPECT_EQ(QUrl(encoded), url);
    }
}

TEST(TranslationPageTest, OnlyTheFirst5000CharactersAreSent)
{
    struct Row { QString text; qsizetype expectedSize; };
    const QString flag = QString::fromUtf8("🇩🇪"); // one character, four UTF-16 units
    const Row rows[] = {
        {QString(6000, 'a'), 5000},
        {QString(5000, 'a'), 5000},
        {QString(12, 'a'), 12},
        {flag.repeated(5001), 5000 * 4},
        {"", 0},
    };
    for (const Row &row : rows) {
        const QUrl url = translation_page::url(row.text);
        EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded).size(), row.expectedSize);
    }
}
