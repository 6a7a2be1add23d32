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

TEST(SensitiveTest, KeyWordsAtEitherEndOfANameJoinedByUnderscores)
{
    // As a .env file or a settings page shows them.
    struct Row {
        QString text;
        QStringList kinds;
        QStringList matches;
    };
    const Row rows[] = {
        {"DB_PASSWORD=Vq7mZ2kLp9Rt", {"Password"}, {"PASSWORD=Vq7mZ2kLp9Rt"}},
        {"SECRET_KEY=django-insecure-4x9", {"Password"}, {"SECRET_KEY=django-insecure-4x9"}},
        {"OPENAI_API_KEY=sk-proj-Xq4b9TzR2mLw", {"Password"}, {"API_KEY=sk-proj-Xq4b9TzR2mLw"}},
        {"GITHUB_TOKEN: t8RkQ2vLm9", {"Password"}, {"TOKEN: t8RkQ2vLm9"}},
        {"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG", {"Password"}, {"SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG"}},
        {"export mysql_root_password = hunter22", {"Password"}, {"password = hunter22"}},
        // A token's own row still wins the value.
        {"GITHUB_TOKEN=ghp_abcdefghijklmnopqrst1234", {"API key"}, {"ghp_abcdefghijklmnopqrst1234"}},
        // Not a key word: inside a longer word, or with too short a value.
        {"PASSWORDS=abcdefgh", {}, {}},
        {"SECRETARY=Jane Doe", {}, {}},
        {"XTOKEN=abcdefgh", {}, {}},
        {"DB_PASSWORD=abcde", {}, {}},
        {"DB_HOST=db.internal.example", {}, {}},
        // Identifiers, digests and encoded data are no secrets to the table.
        {"id=550e8400-e29b-41d4-a716-446655440000", {}, {}},
        {"sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", {}, {}},
        {"data=SGVsbG8sIFdvcmxkIQ==", {}, {}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(sensitive::kinds(row.text), row.kinds) << row.text.toStdString();
        EXPECT_EQ(sensitive::matches(row.text), row.matches) << row.text.toStdString();
    }
}

TEST(SensitiveTest, TokensWrappedOverLinesAreFoundWhole)
{
    struct Row {
        const char *what;
        QString text;
        QStringList kinds;
        QStringList matches;
    };
    const QString wrappedJwt = u("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.\neyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6\n"
                                 "IkpvaG4gRG9lIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c");
    const Row rows[] = {
        {"a web token over three lines of a chat, after and before other text",
         u("Anna 10:42\nhere it is: ") + wrappedJwt + u("\nthanks!"), {"Token"}, {wrappedJwt}},
        {"wrapped after a dot", u("eyJhbGciOiJIUzI1NiJ9.\neyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl"), {"Token"},
         {u("eyJhbGciOiJIUzI1NiJ9.\neyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl")}},
        {"a key over two lines, its first line a key already", u("key sk-Rt8QwL2mZ9xK4vB7nJ3pY6\ncH9dW2"),
         {"API key"}, {u("sk-Rt8QwL2mZ9xK4vB7nJ3pY6\ncH9dW2")}},
        {"a key cut in its prefix, with carriage returns", u("s\r\nk-Rt8QwL2mZ9xK4vB7nJ3pY6cH\r\nnext line"),
         {"API key"}, {u("s\r\nk-Rt8QwL2mZ9xK4vB7nJ3pY6cH")}},
        {"a key on the lines after a word", u("$ cat key.txt\nsk-Rt8QwL2mZ9xK4vB7n\nJ3pY6cHd4TbW8sQ\n$ ls"), {"API key"},
         {u("sk-Rt8QwL2mZ9xK4vB7n\nJ3pY6cHd4TbW8sQ")}},
        {"a code-hosting token cut in two", u("ghp_R8mT2vXq9LzW4kPj\n7NcY3bHT6DsAlgUeQKoQ"), {"API key"},
         {u("ghp_R8mT2vXq9LzW4kPj\n7NcY3bHT6DsAlgUeQKoQ")}},
        {"a chat token whose last piece is short", u("xoxb-2741836502-5918273645-Qm3XvTz8Lp\nW9"), {"API key"},
         {u("xoxb-2741836502-5918273645-Qm3XvTz8Lp\nW9")}},
        // Only runs of token characters are glued: a space or an empty line
        // between them keeps the lines apart.
        {"a key over a line that starts with a space", u("sk-Rt8QwL2mZ9xK4vB7nJ3pY6cH\n note"), {"API key"},
         {u("sk-Rt8QwL2mZ9xK4vB7nJ3pY6cH")}},
        {"a token after an empty line", u("eyJhbGciOiJIUzI1NiJ9.\n\neyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl"), {}, {}},
        // Prose and data wrapped over lines stay what they are.
        {"ordinary prose", u("We ask-\nquestions about the token\nformat, and the password\npolicy: none yet"), {}, {}},
        {"a password's value is read within its line", u("password: see\nbelowforthedetails"), {}, {}},
        {"a base64 blob",
         u("SGVsbG8sIFdvcmxkIQSGVsbG8sIFdvcmxkIQSGVsbG8sIFdvcmxkIQ\nSGVsbG8sIFdvcmxkIQSGVsbG8sIFdvcmxk"), {}, {}},
        {"a digest", u("e3b0c44298fc1c149afbf4c8996fb924\n27ae41e4649b934ca495991b7852b855"), {}, {}},
        {"identifiers", u("550e8400-e29b-41d4-a716-\n446655440000\n6ba7b810-9dad-11d1-80b4-00c04fd430c8"), {}, {}},
        {"digits on two lines are no card", u("order 4111 1111\n1111 1111"), {}, {}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(sensitive::kinds(row.text), row.kinds) << row.what;
        EXPECT_EQ(sensitive::matches(row.text), row.matches) << row.what;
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
