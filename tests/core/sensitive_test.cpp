#include "core/sensitive.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <span>

namespace {

const char *jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl";

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

struct Case {
    const char *what;
    QString text;
    QStringList kinds;
    QStringList matches;
};

void expectFindings(std::span<const Case> cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(sensitive::kinds(c.text), c.kinds) << c.what;
        EXPECT_EQ(sensitive::matches(c.text), c.matches) << c.what;
    }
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
    const QString wrappedJwt = u("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.\neyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6\n"
                                 "IkpvaG4gRG9lIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c");
    const Case rows[] = {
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
    expectFindings(rows);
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

TEST(SensitiveTest, TokensTextRecognitionSplitIntoWordsAreFoundWhole)
{
    // The spaces text recognition puts beside a hyphen or an underscore of a
    // monospace run, or between pieces of a web token in a proportional font.
    const Case rows[] = {
        {"a project key named in a .env file", u("OPENAI_API_KEY=sk -proj -Xq4b9TzR2mLw8KpN"), {"Password"},
         {u("API_KEY=sk -proj -Xq4b9TzR2mLw8KpN")}},
        {"a chat token split at each hyphen", u("SLACK_BOT_TOKEN=xoxb- 6769204532 -0622918374 -Qm3XvTz8LpW9"),
         {"API key"}, {u("xoxb- 6769204532 -0622918374 -Qm3XvTz8LpW9")}},
        {"a web token read as words, then prose",
         u("cookie eyJhbGciOiJIUzI1NiI sInR5cCI6IkpXVCJ9.eyJzdWIiOiIx MjM0NTY3ODkwIn0 . Sf LKxwRJSMeKKF2QT4 fw "
           "expires"),
         {"Token"},
         {u("eyJhbGciOiJIUzI1NiI sInR5cCI6IkpXVCJ9.eyJzdWIiOiIx MjM0NTY3ODkwIn0 . Sf LKxwRJSMeKKF2QT4 fw")}},
        {"a web token read as words on two lines",
         u("here it is:\neyJhbGciOiJIUzI1NiI sInR5cCI6IkpXVCJ9.\neyJzdWIiOiIx MjM0In0.c2lnbmF0dXJl\nthanks!"),
         {"Token"},
         {u("eyJhbGciOiJIUzI1NiI sInR5cCI6IkpXVCJ9.\neyJzdWIiOiIx MjM0In0.c2lnbmF0dXJl")}},
        // A key word closed by the quote of a JSON, YAML or code key.
        {"a JSON password", u("  \"password\": \"Vq7mZ2kLp9Rt\","), {"Password"}, {u("password\": \"Vq7mZ2kLp9Rt\",")}},
        {"a JSON password read with curly quotes", u("\u201Cpassword\u201D: \u201CVq7mZ2kLp9Rt\u201D,"), {"Password"},
         {u("password\u201D: \u201CVq7mZ2kLp9Rt\u201D,")}},
        {"a key in a code dictionary", u("{'apiKey': 'c3f1a9e2b7d4'}"), {"Password"}, {u("apiKey': 'c3f1a9e2b7d4'}")}},
        // Look-alikes stay what they are: a dash between two spaces is prose,
        // and only a web token's run is read over a space between two words.
        {"a dash in prose", u("token: abc - defghi and the pass - word"), {}, {}},
        {"split identifiers", u("id=550e8400 -e29b -41d4 -a716 -446655440000"), {}, {}},
        {"a digest in groups", u("sha256: e3b0c442 98fc1c14 9afbf4c8 996fb924 27ae41e4"), {}, {}},
        {"image data read as words", u("src=\"data:image/png;base64,iVBORw0KGgo AAAANSUhEUgAA AAEAAAAB.CAYAAA\""), {},
         {}},
        {"encoded data that begins as a web token", u("state=eyJmb28iOiJiYXIi fQ cGFnZT0y"), {}, {}},
        {"a web token's first part, then prose with dots",
         u("eyJhbGciOiJIUzI1NiJ9 is the header of example.com and api.example.org"), {}, {}},
        {"digits split like a card's", u("order 4111 -1111 -1111 -1111"), {}, {}},
        {"a quoted word in prose", u("the \"token\": a word we use"), {}, {}},
        // Shapes the table does not name.
        {"shapes without a row",
         u("github_pat_11ABCDEFG0abcdefghijklmnopqrstuvwxyz glpat-xYz123abcDEF456ghi AIzaSyD-9tSrke72PouQMnMX\n"
           "//registry.npmjs.org/:_authToken=npm_Xq4b9TzR2mLw8KpNc5Vd\n"
           "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----\n"
           "your password is Vq7mZ2kLp9Rt"),
         {},
         {}},
    };
    expectFindings(rows);
}

TEST(SensitiveTest, AValueWrappedOverLinesIsMatchedWithTheLinesThatGoOnWithIt)
{
    // The lines after a value that reached the end of its line, holding only
    // the value's characters, go with it to be covered; what is found is the
    // same.
    // As a terminal 52 columns wide wraps it.
    const QString bearer =
        u("Bearer Zx9Qm2Lp7Rt4Kv8NwB3\ncHy6Td1Gs5Fa0Je2Uo9Ik4Ml7Pn2Qr8Sv3Xw5Yb1Zc6Ad9Be4Cf7\nDg0EhQ3rS");
    const Case rows[] = {
        {"a bearer token over three lines of a terminal", u("$ curl -H 'Authorization: ") + bearer + u("'\n$ exit"),
         {"Token"}, {bearer + u("'")}},
        {"a key named in a .env file, its tail wrapped",
         u("OPENAI_API_KEY=sk-proj-Xq4b9TzR2mLw8KpNc5Vd\nH7jT3eWq9\nDEBUG=false"), {"Password"},
         {u("API_KEY=sk-proj-Xq4b9TzR2mLw8KpNc5Vd\nH7jT3eWq9")}},
        {"a short tail ends the value", u("GH_TOKEN=github_pat_11ABCDEFG0xYz123abcDEF456ghiJKL\nx7Ka9Qe\nREADME"),
         {"Password"}, {u("TOKEN=github_pat_11ABCDEFG0xYz123abcDEF456ghiJKL\nx7Ka9Qe")}},
        {"base64 data with padding",
         u("  password: c3VwZXJz+ZWNyZXQ/cGFzc3dvcmQ\nxMjM0NTY3ODkwMTIzNDU2Nzg5MA==\nkind: Secret"), {"Password"},
         {u("password: c3VwZXJz+ZWNyZXQ/cGFzc3dvcmQ\nxMjM0NTY3ODkwMTIzNDU2Nzg5MA==")}},
        {"a quoted value ends at its quote",
         u("\"password\": \"pypi-AgEIcHlwaS5vcmcCJGI\nxYz9Wq4b\",\nabcdefgh"), {"Password"},
         {u("password\": \"pypi-AgEIcHlwaS5vcmcCJGI\nxYz9Wq4b\",")}},
        {"a tail with a digit misread", u("Authorization: Bearer Zx9Qm2Lp7Rt4Kv8NwB3cHy6T\n7Dg@EhQ3r|S\n$ exit"),
         {"Token"},
         {u("Bearer Zx9Qm2Lp7Rt4Kv8NwB3cHy6T\n7Dg@EhQ3r|S")}},
        {"a key wrapped whole, then a word", u("sk-Rt8QwL2mZ9xK4vB7nJ3pY6\ncH9dW2\nabcdef"), {"API key"},
         {u("sk-Rt8QwL2mZ9xK4vB7nJ3pY6\ncH9dW2")}},
        // Not a value going on: a value followed by more on its line, a line
        // with spaces or signs or indented, an empty line.
        {"a value before a comment", u("password: Vq7mZ2kLp9Rt # rotate\nabcdefgh"), {"Password"},
         {u("password: Vq7mZ2kLp9Rt")}},
        {"prose after a value", u("token: Vq7mZ2kLp9Rt\nthanks, see you"), {"Password"}, {u("token: Vq7mZ2kLp9Rt")}},
        {"a setting after a value", u("DB_PASSWORD=Vq7mZ2kLp9Rt\nDEBUG=false"), {"Password"},
         {u("PASSWORD=Vq7mZ2kLp9Rt")}},
        {"an indented line after a value", u("password: Vq7mZ2kLp9Rt\n  abcdefgh"), {"Password"},
         {u("password: Vq7mZ2kLp9Rt")}},
        {"an empty line after a value", u("password: Vq7mZ2kLp9Rt\n\nabcdefgh"), {"Password"},
         {u("password: Vq7mZ2kLp9Rt")}},
        {"a card or an address goes on with nothing", u("4111 1111 1111 1111\nabcdef\nbob@example.com\nabcdef"),
         {"Card", "Email"}, {u("4111 1111 1111 1111"), u("bob@example.com")}},
    };
    expectFindings(rows);
}
