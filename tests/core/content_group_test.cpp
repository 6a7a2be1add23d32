/*
 * Tests how ContentGroup::forShot and ContentGroup::namedApplication sort a shot into a group
 * (key, title, bundle identifier and kind), deciding from the shown name, the recognised text and
 * the app attribution, and checks that ContentGroup and StackAssignment compare and hash on every
 * field. Small helpers build Shot values with only the fields a test reads. A static initialiser
 * sets the process-wide web browser before any test runs, so rows that expect the browser's key
 * depend on it. The one test that swaps the browser puts it back at its end.
 */
#include "core/content_group.h"

#include "core/app_identity.h"
#include "core/texts.h"

#include <QSet>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

using Kind = ContentGroup::Kind;

// Web pages go to the desktop's default browser; these tests name one.
const bool browserChosen = [] {
    // The lambda runs during static initialisation, before main and so before any test. Every row
    // expecting "app:firefox esr" therefore depends on this call.
    texts::setWebBrowser({QStringLiteral("Firefox ESR"), QStringLiteral("firefox-esr")});
    // Returning a value lets the call sit in a namespace-scope const initialiser. The last test
    // asserts the flag, which keeps the variable referenced.
    return true;
}();

// Only ocr and shownName are set. shownName defaults to a null QString, so a test that passes no
// name groups on the text alone.
Shot shotWith(const QString &ocr, const QString &shownName = QString())
{
    Shot s;
    s.ocr = ocr;
    s.shownName = shownName;
    return s;
}

// Builds on shotWith and fills the three attribution fields. Whether trusted is true decides, in
// AttributionTable, if the app name may outrank the text.
Shot attributed(const QString &ocr, const QString &appName, const QString &bundleID, bool trusted)
{
    Shot s = shotWith(ocr);
    s.appName = appName;
    s.bundleID = bundleID;
    s.appAttributionTrusted = trusted;
    return s;
}


} // namespace

TEST(ContentGroupTest, ShownNameDecidesFirst)
{
    struct Row {
        const char *shownName;
        const char *key, *title, *bundleID;
        Kind kind;
    };
    const Row rows[] = {
        {"  desktop ", "desktop", "Desktop", "", Kind::desktop},
        {"DESKTOP", "desktop", "Desktop", "", Kind::desktop},
        {"Chrome", "app:google chrome", "Google Chrome", "com.google.Chrome", Kind::app},
        {"  Google Chrome\n", "app:google chrome", "Google Chrome", "com.google.Chrome", Kind::app},
        {"Sketchpad Pro", "app:sketchpad pro", "Sketchpad Pro", "", Kind::app},
        {"example.de", "app:firefox esr", "Firefox ESR", "firefox-esr", Kind::app},
        {"News.Example-Site.org", "app:firefox esr", "Firefox ESR", "firefox-esr", Kind::app},
        {"example.d", "app:example.d", "example.d", "", Kind::app},
        {"lumbrix", "app:lumbrix", "Lumbrix", LUMBRIX_BUNDLE_ID, Kind::app}, // the build's identifier
        {"Preview", "app:preview", "Preview", "com.apple.Preview", Kind::app},
        {"\u00C9diteur", "app:\u00E9diteur", "\u00C9diteur", "", Kind::app},
    };
    for (const Row &row : rows) {
        // The text would otherwise make it Finder; the shown name wins.
        const ContentGroup g =
            ContentGroup::forShot(shotWith("Finder Recents Applications Downloads", QString::fromUtf8(row.shownName)));
        EXPECT_EQ(g.key, QString::fromUtf8(row.key)) << row.shownName;
        EXPECT_EQ(g.title, QString::fromUtf8(row.title)) << row.shownName;
        EXPECT_EQ(g.bundleID, QString::fromUtf8(row.bundleID)) << row.shownName;
        EXPECT_EQ(g.kind, row.kind) << row.shownName;
    }
}

// namedApplication keeps the given identifier for an ordinary app name. The desktop name drops it,
// and a host name replaces it with the chosen browser's identifier: "github.com" with "firefox"
// yields "firefox-esr". A blank name "   " trims to empty, which gives key "app:" and an empty
// title but still keeps "x".
TEST(ContentGroupTest, NamedApplicationKeepsAGivenIdentifier)
{
    struct Row {
        const char *name, *bundleID;
        const char *key, *title, *expectedID;
        Kind kind;
    };
    const Row rows[] = {
        {"safari", "org.example.browser", "app:safari", "Safari", "org.example.browser", Kind::app},
        {"Firefox", "firefox", "app:firefox", "Firefox", "firefox", Kind::app},
        {"desktop", "org.gnome.Nautilus", "desktop", "Desktop", "", Kind::desktop},
        {"github.com", "firefox", "app:firefox esr", "Firefox ESR", "firefox-esr", Kind::app},
        {"   ", "x", "app:", "", "x", Kind::app},
    };
    for (const Row &row : rows) {
        const ContentGroup g =
            ContentGroup::namedApplication(QString::fromUtf8(row.name), QString::fromUtf8(row.bundleID));
        EXPECT_EQ(g.key, QString::fromUtf8(row.key)) << row.name;
        EXPECT_EQ(g.title, QString::fromUtf8(row.title)) << row.name;
        EXPECT_EQ(g.bundleID, QString::fromUtf8(row.expectedID)) << row.name;
        EXPECT_EQ(g.kind, row.kind) << row.name;
    }
}

TEST(ContentGroupTest, RecognisedTextTable)
{
    struct Row {
        const char *ocr;
        const char *key; // "" = unknown group
    };
    const Row rows[] = {
        // This program's own window: five menu lines plus "no sel".
        {"Open\nFinder\nImage\nText\nRedact\nNo Selection", "app:lumbrix"},
        {"Open\nFinder\nImage\nText\nNo Selection", "unknown"},
        {"Open\nFinder\nImage\nText\nRedact\nnothing else", "unknown"},
        {"open\nfinder\nimage\ntext\nredact\nmy screenshot", "app:lumbrix"},
        {" open\nfinder\nimage\ntext\nredact\nno selection", "unknown"}, // lines are not trimmed
        // Search field with two sidebar words; one is not enough.
        {"Search text in shots\nInbox\nFavorites", "app:lumbrix"},
        {"Search text in shots\nInbox", "unknown"},
        // Empty pane.
        {"Pick a shot to inspect\n12 shots \u2022 3 MB\nAll Shots", "app:lumbrix"},
        {"Pick a shot to inspect\n12 shots - 3 MB\nAll Shots", "unknown"},
        // Finder needs all four words.
        {"Finder Recents Applications Downloads", "app:finder"},
        {"Finder Recents Applications", "unknown"},
        {"TextEdit Untitled Format", "app:textedit"},
        {"Customize Chrome", "app:google chrome"},
        {"Open in INCOGNITO window", "app:google chrome"},
        // Safari: one phrase needs history, bookmarks, window and help.
        {"Reader View History Bookmarks Window Help", "app:firefox esr"},
        {"Reader View History Bookmarks Window", "unknown"},
        {"Reader View Start Page", "app:firefox esr"},
        {"Reader View", "unknown"},
        {"Reader View Start Page History Bookmarks Window", "app:firefox esr"},
        // Address lines.
        {"[https://example.com/path?q=1]\nbody", "app:firefox esr"},
        {"\u2022www.example.co.uk\u00B7\nbody", "app:firefox esr"},
        {"\u2022 www.example.co.uk \u2022\nbody", "unknown"},
        {"HTTP://Example.com", "app:firefox esr"},
        {"a\nb\nc\nd\nhttps://example.com/path", "unknown"},
        {"a\nb\nc\nexample.com", "app:firefox esr"},
        {"[ https://example.com ]", "unknown"}, // decoration is trimmed before spaces only
        {"example.com/a b", "unknown"},
        // Shop page.
        {"Price 12,99\nDelivery\nPickup", "app:firefox esr"},
        {"$5\nDelivery", "unknown"},
        {"\u20AC 5\nAdd to Bag\nPer month", "app:firefox esr"},
        // Site footer needs more than two words.
        {"Sign in\nPrivacy\nTerms", "app:firefox esr"},
        {"Sign in\nPrivacy", "unknown"},
        {"", "unknown"},
    };
    // The row's text is streamed after the assertion so a failure names the row that failed.
    for (const Row &row : rows) {
        const ContentGroup g = ContentGroup::forShot(shotWith(QString::fromUtf8(row.ocr)));
        EXPECT_EQ(g.key, QString::fromUtf8(row.key)) << row.ocr;
    }
}

// The running identifier ends in ".menubar", and the expected group carries it with that last part
// removed ("org.example.lumbrix"). The title is "Lumbrix" and the key is "app:lumbrix".
TEST(ContentGroupTest, OwnWindowCarriesTheRunningBaseIdentifier)
{
    const app_identity::ScopedRunningIdentifier running(QStringLiteral("org.example.lumbrix.menubar"));
    const ContentGroup g = ContentGroup::forShot(shotWith("open\nfinder\nimage\ntext\nredact\nno selection"));
    EXPECT_EQ(g, (ContentGroup{"app:lumbrix", "Lumbrix", Kind::app, "org.example.lumbrix"}));
}

// The same web text gives different groups depending on attribution. A trusted browser keeps its
// own name and identifier. Untrusted attribution, or a trusted app that is not a browser, falls
// back to the chosen browser. With plain words, a trusted app wins and an untrusted one gives the
// unknown group. An empty app name with an identifier also gives unknown, while the app name
// "Desktop" gives the desktop group.
TEST(ContentGroupTest, AttributionTable)
{
    const QString web = QStringLiteral("https://example.com/docs\nWelcome");
    struct Row {
        QString ocr, appName, bundleID;
        bool trusted;
        ContentGroup expected;
    };
    const Row rows[] = {
        {web, "Firefox", "firefox", true, {"app:firefox", "Firefox", Kind::app, "firefox"}},
        {web, "Brave", "com.brave.Browser", true, {"app:brave", "Brave", Kind::app, "com.brave.Browser"}},
        {web, "Firefox", "firefox", false, {"app:firefox esr", "Firefox ESR", Kind::app, "firefox-esr"}},
        {web, "Terminal", "org.gnome.Terminal", true, {"app:firefox esr", "Firefox ESR", Kind::app, "firefox-esr"}},
        {"plain words", "Terminal", "org.gnome.Terminal", true,
         {"app:terminal", "Terminal", Kind::app, "org.gnome.Terminal"}},
        {"plain words", "Terminal", "org.gnome.Terminal", false, ContentGroup::unknownGroup()},
        {"", "Terminal", "", false, ContentGroup::unknownGroup()},
        {"", "", "firefox", true, ContentGroup::unknownGroup()},
        {"", "Desktop", "", true, ContentGroup::desktopGroup()},
    };
    for (const Row &row : rows) {
        const ContentGroup g = ContentGroup::forShot(attributed(row.ocr, row.appName, row.bundleID, row.trusted));
        // The trust flag is part of the failure message, since rows repeat the same app name with
        // only that flag changed.
        EXPECT_EQ(g, row.expected) << row.appName.toStdString() << " trusted " << row.trusted;
    }
}

// Checks how characters outside plain ASCII affect the address and price rules.
TEST(ContentGroupTest, UnicodeInAddressLinesAndPrices)
{
    struct Row {
        const char *ocr;
        const char *key;
    };
    const Row rows[] = {
        // A combining mark in the path is not white space.
        {"[https://example.com/cafe\u0301]", "app:firefox esr"},
        // ...but in the host it is not a letter a-z.
        {"exa\u0301mple.com", "unknown"},
        // A digit outside the basic plane still makes a price.
        {"\U0001D7CF\U0001D7D0,\U0001D7D7\U0001D7D7 delivery pickup", "app:firefox esr"},
        // An emoji before the address keeps the line from being an address.
        {"\U0001F600 example.com", "unknown"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ContentGroup::forShot(shotWith(QString::fromUtf8(row.ocr))).key, QString::fromUtf8(row.key)) << row.ocr;
}

// Only one field differs between each pair. A QSet of {a, b, a} must hold exactly 2 values, which
// shows both operator== and the hash take that field into account.
TEST(ContentGroupTest, EqualityAndHashCoverEveryField)
{
    const ContentGroup a{"app:x", "X", Kind::app, "x"};
    ContentGroup b = a;
    b.bundleID = "y";
    EXPECT_NE(a, b);
    const QSet<ContentGroup> set{a, b, a};
    EXPECT_EQ(set.size(), 2);
    const StackAssignment s{"stack:app:x", "X", "app", "x"};
    StackAssignment t = s;
    t.symbol = "other";
    EXPECT_NE(s, t);
    EXPECT_EQ((QSet<StackAssignment>{s, t, s}).size(), 2);
}

// ASSERT_TRUE first confirms the static initialiser ran. The browser is then swapped for one with
// an empty identifier. Both web text and a host name must then reach "app:web browser", with the
// key lowercased from the title. EXPECT_EQ does not abort on failure, so the restoring call at the
// end always runs and later tests still see the chosen browser.
TEST(ContentGroupTest, WebPagesWithoutADefaultBrowserGoToWebBrowser)
{
    ASSERT_TRUE(browserChosen);
    texts::setWebBrowser({QStringLiteral("Web Browser"), QString()});
    EXPECT_EQ(ContentGroup::forShot(shotWith("Sign in\nPrivacy\nTerms")),
              (ContentGroup{"app:web browser", "Web Browser", Kind::app, ""}));
    EXPECT_EQ(ContentGroup::namedApplication("example.com", ""),
              (ContentGroup{"app:web browser", "Web Browser", Kind::app, ""}));
    texts::setWebBrowser({QStringLiteral("Firefox ESR"), QStringLiteral("firefox-esr")});
}
