// The settings window's list edits and folder refusals as tables of cases.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "maintenance/settings_lists.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"

#include <optional>

namespace {

using namespace settings_lists;

// Each case gives the existing list, the typed text and what withProject is expected to return: an
// empty optional means the addition is refused, and a list is the whole new list. For example, {"P
// 10"} plus "P 9" is expected as {"P 9", "P 10"}, because digit runs compare as numbers and 9
// comes before 10, even though "1" sorts before "9" character by character.
TEST(SettingsLists, AddingAProject)
{
    struct Case {
        const char *what;
        QStringList projects;
        QString typed;
        // An empty optional stands for a refusal, which is kept distinct from an empty resulting
        // list.
        std::optional<QStringList> result;
    };
    // The blank case mixes a no-break space (U+00A0) with ordinary whitespace, so it only passes
    // if that character is also trimmed away. The last case passes a null QString rather than
    // spaces.
    const Case cases[] = {
        {"trimmed of spaces and line breaks", {}, QStringLiteral("  Alpha \n\t"), QStringList{"Alpha"}},
        {"an exact duplicate is refused", {"Alpha"}, QStringLiteral(" Alpha "), std::nullopt},
        {"a name differing in case is a second entry, after the first", {"Alpha"}, "alpha",
         QStringList{"Alpha", "alpha"}},
        {"case-insensitive order", {"Alpha", "Gamma"}, "beta", QStringList{"Alpha", "beta", "Gamma"}},
        {"digit runs compare by value", {"P 10"}, "P 9", QStringList{"P 9", "P 10"}},
        {"the list is sorted again as a whole", {"b", "a"}, "c", QStringList{"a", "b", "c"}},
        {"blank", {"Alpha"}, QStringLiteral(" \n\u00a0\t"), std::nullopt},
        {"empty", {}, QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        // All cases share one EXPECT line, so SCOPED_TRACE attaches the case's description to any
        // failure.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withProject(c.projects, c.typed), c.result);
    }
}

// withSource is expected to append only a string not already present, comparing exact strings, so
// "/a/" counts as new beside "/a". without is expected to drop every equal entry, here both copies
// of "/a", and may leave an empty list.
TEST(SettingsLists, WatchedFoldersAreAddedOnceAndRemovedEverywhere)
{
    EXPECT_EQ(withSource({"/a"}, "/b"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(withSource({"/a", "/b"}, "/a"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(withSource({"/a"}, "/a/"), (QStringList{"/a", "/a/"})) << "the test is on the exact string";
    EXPECT_EQ(without({"/a", "/b", "/a", "/c"}, "/a"), (QStringList{"/b", "/c"}));
    EXPECT_EQ(without({"/a"}, "/a"), QStringList{});
}

// newRule is called twice to check that each call makes a fresh, non-null id rather than reusing
// one. The other fields are checked against the defaults a new rule starts with: the name "New
// Rule", empty filters, not a favourite, not filed to the library, and enabled.
TEST(SettingsLists, ANewRuleHasTheDefaultsAndItsOwnId)
{
    const AutomationRule first = newRule();
    const AutomationRule second = newRule();
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.name, "New Rule");
    EXPECT_TRUE(first.containsText.isEmpty() && first.source.isEmpty() && first.tag.isEmpty()
                && first.project.isEmpty());
    EXPECT_FALSE(first.favorite);
    EXPECT_FALSE(first.fileToLibrary);
    EXPECT_TRUE(first.enabled);
}

// withoutRule is expected to match on the id alone. A rule given a's id but another name goes
// together with a, a copy of a with a new id stays, and an id no rule has leaves the list as it
// was.
TEST(SettingsLists, RulesAreRemovedById)
{
    AutomationRule a = newRule(), b = newRule(), c = newRule();
    a.name = "a";
    b.name = "b";
    c.name = "c";
    AutomationRule sameIdAsA = newRule();
    // Giving a's id to a rule with a different name shows that removal ignores every field except
    // the id.
    sameIdAsA.id = a.id;
    sameIdAsA.name = "a again";
    // Rules with equal fields but their own ids stay: identity is the id.
    AutomationRule lookAlike = a;
    lookAlike.id = QUuid::createUuid();

    EXPECT_EQ(withoutRule({a, b, c}, b.id), (QList<AutomationRule>{a, c}));
    EXPECT_EQ(withoutRule({a, b, sameIdAsA, c}, a.id), (QList<AutomationRule>{b, c}));
    EXPECT_EQ(withoutRule({a, lookAlike}, a.id), QList<AutomationRule>{lookAlike});
    EXPECT_EQ(withoutRule({a, b}, QUuid::createUuid()), (QList<AutomationRule>{a, b}));
}

// canStartSync is expected to need a non-empty folder and a passphrase of at least eight
// user-perceived characters, counted neither in bytes nor in UTF-16 units. Four copies of emoji
// are 8 UTF-16 units but only 4 characters, so they are refused. Seven copies of combining are 14
// units but 7 characters, so they are also refused. Eight copies of either are accepted.
TEST(SettingsLists, SyncStartsWithAFolderAndEightUserPerceivedCharacters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // two UTF-16 units
    const QString accented = QString::fromUtf8("\xC3\xA9");        // é, two bytes in UTF-8
    const QString combining = QStringLiteral("e\u0301");           // e and a combining accent
    struct Case {
        const char *what;
        QString folder;
        QString passphrase;
        bool enabled;
    };
    const Case cases[] = {
        {"no folder", QString(), "correct horse", false},
        {"7 characters", "/vault", "1234567", false},
        {"exactly 8", "/vault", "12345678", true},
        {"8 two-byte characters", "/vault", accented.repeated(8), true},
        {"4 two-unit characters are 8 units but 4 characters", "/vault", emoji.repeated(4), false},
        {"8 two-unit characters", "/vault", emoji.repeated(8), true},
        {"7 letters with combining accents are 14 units", "/vault", combining.repeated(7), false},
        {"8 letters with combining accents", "/vault", combining.repeated(8), true},
        {"empty", "/vault", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a folder use a null QString, so the folder check has to hold even when the
        // passphrase alone would pass.
        EXPECT_EQ(canStartSync(c.folder, c.passphrase), c.enabled);
    }
}

// wipe is expected to overwrite the shared character buffer in place, so every QString sharing it
// reads as NUL characters afterwards while keeping its length of 13. A string still backed by a
// QStringLiteral's static data is expected to stay unchanged.
TEST(SettingsLists, WipingOverwritesEveryCopyThatSharesTheBuffer)
{
    QString secret = QStringLiteral("correct horse");
    secret.detach(); // off the literal, as typed text is
    secret[0] = QLatin1Char('C');
    // Qt's implicit sharing makes copy point at secret's heap buffer without a deep copy, so
    // overwriting through copy also changes secret.
    const QString copy = secret;
    wipe(copy);
    // QString(13, QChar(0)) is thirteen NUL characters, the same length as "correct horse".
    EXPECT_EQ(secret, QString(13, QChar(0)));
    EXPECT_EQ(copy, QString(13, QChar(0)));

    const QString literal = QStringLiteral("in the program image");
    wipe(literal); // left alone, and no crash
    EXPECT_EQ(literal, "in the program image");
}

// Builds a real tree of folders and links inside a temporary home, so the refusal functions must
// resolve links and ".." the way the file system does, not as text. Each case names a role, the
// folder picked and, for the library and watched roles, the current sync root.
TEST(SettingsLists, FoldersThatCannotTakeTheirRole)
{
    testing_support::TempHome temp;
    const QString home = temp.path("home");
    const QString library = home + "/Pictures/Lumbrix";
    ASSERT_TRUE(QDir().mkpath(library));
    // The second folder's name begins with the library's name, so the sibling cases show that
    // containment is judged by whole path components, not by a string prefix.
    ASSERT_TRUE(QDir().mkpath(home + "/Pictures/Lumbrix2"));
    // home-link points at home itself, so picking it has to be refused just as home is.
    ASSERT_TRUE(QFile::link(home, temp.path("home-link")));
    const QString watched = home + "/Inbox/Desktop";
    const QString vault = home + "/Nextcloud/Vault";
    ASSERT_TRUE(QDir().mkpath(watched));
    ASSERT_TRUE(QDir().mkpath(vault));
    ASSERT_TRUE(QFile::link(library, home + "/library-link"));
    // ".." after a link leads above where the link leads, not back beside it.
    ASSERT_TRUE(QDir().mkpath(library + "/2024"));
    // into-library points at library/2024. Resolved through the link, into-library/.. is the
    // library and into-library/../Vault lies inside it, whereas a purely textual cleanup would put
    // both beside into-library in Pictures.
    ASSERT_TRUE(QFile::link(library + "/2024", home + "/Pictures/into-library"));

    struct Case {
        const char *what;
        // syncRoot is left empty when a case has no sync folder to compare against.
        enum Role { library, watched, sync } role;
        QString path;
        QString syncRoot;
        bool refused;
    };
    // The case through "New" passes a folder that does not exist, yet is still expected to be
    // refused, so resolution must keep going past missing parts. library-link/../Vault resolves to
    // Pictures/Vault, beside the library, and so is accepted.
    const Case cases[] = {
        {"library: the root folder", Case::library, "/", {}, true},
        {"library: the home folder", Case::library, home, {}, true},
        {"library: the home folder with a trailing slash", Case::library, home + "/", {}, true},
        {"library: the home folder through a link", Case::library, temp.path("home-link"), {}, true},
        {"library: a folder inside home", Case::library, library, {}, false},
        {"library: inside the sync folder", Case::library, library, home + "/Pictures", true},
        {"library: beside the sync folder", Case::library, library, home + "/Pictures/Lumbrix2", false},
        {"library: holding the sync folder", Case::library, library, library + "/Vault", true},
        {"library: holding the sync folder reached through '..' after a link", Case::library, library,
         home + "/Pictures/into-library/../Vault", true},
        {"watched: the root folder", Case::watched, "/", {}, true},
        {"watched: the home folder", Case::watched, home, {}, true},
        {"watched: a folder inside home", Case::watched, home + "/Pictures", {}, false},
        {"watched: the sync folder", Case::watched, vault, vault, true},
        {"watched: inside the sync folder", Case::watched, vault + "/In", vault, true},
        {"watched: holding the sync folder", Case::watched, home + "/Nextcloud", vault, true},
        {"watched: beside the sync folder", Case::watched, watched, vault, false},
        {"sync: the library itself", Case::sync, library, {}, true},
        {"sync: a folder holding the library", Case::sync, home + "/Pictures", {}, true},
        {"sync: a sibling whose name starts alike", Case::sync, home + "/Pictures/Lumbrix2", {}, false},
        {"sync: inside the library", Case::sync, library + "/Vault", {}, true},
        {"sync: inside the library through a link", Case::sync, home + "/library-link/Vault", {}, true},
        {"sync: inside the library through '..' after a link", Case::sync, home + "/Pictures/into-library/../Vault",
         {}, true},
        {"sync: the same, below a folder not made yet", Case::sync,
         home + "/Pictures/into-library/New/../Vault", {}, true},
        {"sync: the library through '..' after a link", Case::sync, home + "/Pictures/into-library/..", {}, true},
        {"sync: beside the library through '..' after a link to it", Case::sync, home + "/library-link/../Vault",
         {}, false},
        {"sync: a watched folder", Case::sync, watched, {}, true},
        {"sync: inside a watched folder", Case::sync, watched + "/Vault", {}, true},
        {"sync: holding a watched folder", Case::sync, home + "/Inbox", {}, true},
        {"sync: apart from them all", Case::sync, vault, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<QString> refusal;
        switch (c.role) {
        case Case::library:
            refusal = refusalForLibrary(c.path, home, c.syncRoot);
            break;
        case Case::watched:
            refusal = refusalForWatched(c.path, home, c.syncRoot);
            break;
        case Case::sync:
            // Sync cases are always checked against the fixed library and the single watched
            // folder, and the case's syncRoot is not used.
            refusal = refusalForSync(c.path, library, {watched});
            break;
        }
        // Whenever a refusal comes, it must also carry a non-empty message that can be shown.
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_FALSE(refusal->isEmpty());
        }
    }
}

} // namespace
