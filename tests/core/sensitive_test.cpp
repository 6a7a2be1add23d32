#include "core/sensitive.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

const char *jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl";

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(SensitiveTest, RowsAndThresholds)
{
    struct Row {
        QString text;
        QStringList kinds;
        QStringList matches;
    };
    const Row rows[] = {
        {"", {}, {}},
        {"nothing to see here", {}, {}},
        // Cards: Luhn-valid 16 digits in groups, the same with a wrong check digit.
        {"card 4111 1111 1111 1111.", {"Card"}, {"4111 1111 1111 1111"}},
        {"card 4111 1111 1111 1112 ok", {}, {}},
        {"card 4111-1111-1111-1111", {"Card"}, {"4111-1111-1111-1111"}},
        {"id 411111111111", {}, {}},             // twelve digits
        {"id 41111111111111111111", {}, {}},     // twenty digits
        {"id 4222222222222", {"Card"}, {"4222222222222"}}, // thirteen digits
        // Passwords need six characters after the separator.
        {"password: abcdef", {"Password"}, {"password: abcdef"}},
        {"password: abcde", {}, {}},
        {"Passphrase=hunter22", {"Password"}, {"Passphrase=hunter22"}},
        {"API_KEY = 12345678", {"Password"}, {"API_KEY = 12345678"}},
        {"passwords: abcdefgh", {}, {}},
        // Bearer credentials need sixteen token characters.
        {"Authorization: Bearer abcdefghijklmnop", {"Token"}, {"Bearer abcdefghijklmnop"}},
        {"BEARER abcdefghijklmnop", {"Token"}, {"BEARER abcdefghijklmnop"}},
        {"bearer abcdefghijklmno", {}, {}},
        // Vendor keys.
        {"AKIAABCDEFGHIJKLMNOP", {"API key"}, {"AKIAABCDEFGHIJKLMNOP"}},
        {"AKIAABCDEFGHIJKLMNO", {}, {}},
        {"key sk-abcdefghijklmnopqrstuvwx", {"API key"}, {"sk-abcdefghijklmnopqrstuvwx"}},
        {"ghp_abcdefghijklmnopqrst1234", {"API key"}, {"ghp_abcdefghijklmnopqrst1234"}},
        {"xoxb-1234-abcdef", {"API key"}, {"xoxb-1234-abcdef"}},
        // A token assigned to "token" is reported once, as a token.
        {u("token=") + u(jwt), {"Token"}, {u(jwt)}},
        // Table order, not text order.
        {"mail a.b@example.com then 4111 1111 1111 1111", {"Card", "Email"},
         {"4111 1111 1111 1111", "a.b@example.com"}},
        {"x@example.org and again x@example.org", {"Email"}, {"x@example.org", "x@example.org"}},
        {"password: hunter22 and ghp_abcdefghijklmnopqrst1234", {"API key", "Password"},
         {"ghp_abcdefghijklmnopqrst1234", "password: hunter22"}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(sensitive::kinds(row.text), row.kinds) << "case " << (&row - rows);
        EXPECT_EQ(sensitive::matches(row.text), row.matches) << "case " << (&row - rows);
    }
}

TEST(SensitiveTest, OverlapIsMeasuredInCodeUnits)
{
    // Characters outside the basic plane and combining marks before and inside
    // the findings must not shift the ranges that the overlap rule compares.
    const QString text = u("\U0001F511\U0001D11E caf\u00E9\u0301 token=") + u(jwt) + u(" \U0001F600 pass: s3cr\u0301et!");
    EXPECT_EQ(sensitive::kinds(text), (QStringList{"Token", "Password"}));
    EXPECT_EQ(sensitive::matches(text), (QStringList{u(jwt), u("pass: s3cr\u0301et!")}));
}

TEST(SensitiveTest, CardDigitsOutsideTheBasicPlane)
{
    // Mathematical bold digits are decimal digits: 4111 1111 1111 1111.
    const QString four = u("\U0001D7D2");
    const QString one = u("\U0001D7CF");
    const QString group = four + one + one + one;
    const QString rest = one + one + one + one;
    const QString card = group + u(" ") + rest + u(" ") + rest + u(" ") + rest;
    EXPECT_EQ(sensitive::kinds(u("n\u00BA ") + card), QStringList{"Card"});
    EXPECT_EQ(sensitive::matches(u("n\u00BA ") + card), QStringList{card});
}
