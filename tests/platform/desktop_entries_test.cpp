/*
 * Tests how desktop entries are parsed, localised, looked up by id, name and window class, and
 * guarded against names that leave a folder. Every fixture builds a temporary home and points
 * XDG_DATA_DIRS at two system folders inside it, so lookups see only the files the test writes.
 * Entries under the user's data home shadow system entries of the same id. Environment variables
 * are swapped by a scoped helper that puts back the old state when the scope ends.
 */
#include "platform/desktop_entries.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

using desktop_entries::DesktopEntry;

namespace {

// Sets an environment variable for a scope. On destruction it restores the old value, or unsets
// the variable if it had none before.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    // Needed because qgetenv returns an empty array both for an unset variable and for one set to
    // the empty string, so m_old alone can't tell them apart.
    bool m_had;
};

class DesktopEntriesTest : public ::testing::Test {
protected:
    testing_support::TempHome home;
    // Declared after home, so it is built once the temporary home exists and destroyed before it.
    // Both system folders it lists live inside that home.
    ScopedEnv dataDirs{"XDG_DATA_DIRS", home.path("system1").toUtf8() + ":" + home.path("system2").toUtf8()};

    QString userApps() const { return home.dataHome() + "/applications/"; }
    // For n = 2 this yields the home path system2/applications/, under the second folder named in
    // XDG_DATA_DIRS.
    QString systemApps(int n) const { return home.path(QStringLiteral("system%1/applications/").arg(n)); }

    // A fatal assertion inside a helper only returns from the helper, so a failed write ends put
    // but the calling test keeps running.
    static void put(const QString &file, const QByteArray &text) { ASSERT_TRUE(testing_support::writeFile(file, text)); }
};

} // namespace

TEST_F(DesktopEntriesTest, ReadsTheLocalisedNameAndSkipsWhatIsNoApplication)
{
    struct Row {
        const char *what;
        QByteArray text;
        QStringList locales;
        std::optional<QString> name;
    };
    // The action group after the main group also has a Name, which must not override the main one.
    // The Name variants cover language, language_country and language@modifier keys.
    const QByteArray editor = "# comment\n[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n"
                              "Name[de_AT]=Editor AT\nName[sr@latin]=Uređivač\nIcon=accessories-text-editor\n"
                              "[Desktop Action new]\nName=New Window\n";
    // Each row lists locale keys in preference order, and the first key with a matching Name[...]
    // wins, otherwise the plain Name. For the modifier row, sr_RS@latin and sr_RS have no entry,
    // so sr@latin gives the name.
    const Row rows[] = {
        {"untranslated", editor, {}, QStringLiteral("Editor")},
        {"language", editor, {"de_DE", "de"}, QStringLiteral("Bearbeiter")},
        {"language and country first", editor, {"de_AT", "de"}, QStringLiteral("Editor AT")},
        {"modifier", editor, {"sr_RS@latin", "sr_RS", "sr@latin", "sr"}, QStringLiteral("Uređivač")},
        {"unknown language", editor, {"fr_FR", "fr"}, QStringLiteral("Editor")},
        {"escapes", "[Desktop Entry]\nType=Application\nName = Two\\sWords\\\\\n", {}, QStringLiteral("Two Words\\")},
        {"a link is no application", "[Desktop Entry]\nType=Link\nName=Site\n", {}, std::nullopt},
        {"hidden means deleted", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n", {}, std::nullopt},
        {"no name", "[Desktop Entry]\nType=Application\nIcon=x\n", {}, std::nullopt},
        {"keys outside the main group do not count", "[Other]\nType=Application\nName=X\n", {}, std::nullopt},
        {"not a desktop file", "\x89PNG\r\n\x1a\n", {}, std::nullopt},
    };
    // Every row rewrites the same file, so each read sees only that row's text.
    for (const Row &row : rows) {
        const QString file = home.path("entry.desktop");
        put(file, row.text);
        // The row's locale keys are passed explicitly instead of being taken from the environment.
        const auto entry = desktop_entries::read(file, QStringLiteral("entry"), row.locales);
        // Once presence matches, a set entry implies row.name is set, so dereferencing it below is
        // defined.
        ASSERT_EQ(entry.has_value(), row.name.has_value()) << row.what;
        if (entry) {
            EXPECT_EQ(entry->name, *row.name) << row.what;
        }
    }
}

TEST_F(DesktopEntriesTest, LocaleKeysFollowTheUsersLanguage)
{
    struct Row {
        QByteArray lcAll, lang;
        QStringList keys;
    };
    // A non-empty LC_ALL takes precedence over LANG. The encoding after the dot is dropped, and C
    // or POSIX locales give no keys. For de_AT.UTF-8@euro the keys run from most to least
    // specific: de_AT@euro, de_AT, de@euro, de.
    const Row rows[] = {
        {"", "de_AT.UTF-8@euro", {"de_AT@euro", "de_AT", "de@euro", "de"}},
        {"", "de_DE.UTF-8", {"de_DE", "de"}},
        {"fr", "de_DE.UTF-8", {"fr"}},
        {"C.UTF-8", "de_DE", {}},
        {"", "POSIX", {}},
    };
    for (const Row &row : rows) {
        ScopedEnv all("LC_ALL", row.lcAll);
        // LC_MESSAGES is forced empty so an inherited value cannot decide the outcome.
        ScopedEnv messages("LC_MESSAGES", "");
        ScopedEnv lang("LANG", row.lang);
        EXPECT_EQ(desktop_entries::localeKeys(), row.keys) << row.lang.constData();
    }
}

TEST_F(DesktopEntriesTest, FindsEntriesByIdNameAndWindowClass)
{
    put(userApps() + "org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=My Editor\nIcon=mine\n");
    put(systemApps(1) + "org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor\n");
    put(systemApps(1) + "org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
    put(userApps() + "org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nHidden=true\n");
    put(systemApps(2) + "firefox-esr.desktop",
        "[Desktop Entry]\nType=Application\nName=Firefox ESR\nStartupWMClass=Firefox-esr\n");
    put(systemApps(2) + "org.gnome.Terminal.desktop",
        "[Desktop Entry]\nType=Application\nName=Terminal\nStartupWMClass=Gnome-terminal\n");
    // An entry in a subfolder is looked up with the folder joined by a dash, so
    // kde4/okular.desktop answers to kde4-okular, as checked below.
    put(systemApps(2) + "kde4/okular.desktop", "[Desktop Entry]\nType=Application\nName=Okular\n");

    // The user's entry wins over the system's; a hidden one removes the application.
    ASSERT_TRUE(desktop_entries::byId("org.example.Editor"));
    EXPECT_EQ(desktop_entries::byId("org.example.Editor")->name, "My Editor");
    EXPECT_EQ(desktop_entries::byId("org.example.Editor")->icon, "mine");
    EXPECT_FALSE(desktop_entries::byId("org.example.Viewer"));
    EXPECT_FALSE(desktop_entries::byName("Viewer"));
    EXPECT_EQ(desktop_entries::byId("kde4-okular").value_or(DesktopEntry{}).name, "Okular");
    EXPECT_EQ(desktop_entries::byName("Terminal").value_or(DesktopEntry{}).id, "org.gnome.Terminal");
    // Name matching is case-sensitive: Terminal is found, terminal is not.
    EXPECT_FALSE(desktop_entries::byName("terminal"));

    struct Row {
        const char *instance, *windowClass, *id;
    };
    // The rows expect class matching against StartupWMClass and against the id, both ignoring
    // case. okular matches nothing, because its id is kde4-okular and it has no StartupWMClass. An
    // empty instance and class find nothing.
    const Row rows[] = {
        {"Navigator", "firefox-esr", "firefox-esr"},
        {"gnome-terminal-server", "Gnome-terminal", "org.gnome.Terminal"},
        {"org.example.Editor", "Org.example.Editor", "org.example.Editor"},
        {"okular", "okular", ""},
        {"", "", ""},
    };
    for (const Row &row : rows) {
        const auto entry = desktop_entries::forWindowClass(row.instance, row.windowClass);
        // value_or(DesktopEntry{}) turns no match into an empty id, so an expected empty id means
        // no entry was found.
        EXPECT_EQ(entry.value_or(DesktopEntry{}).id, QString::fromUtf8(row.id)) << row.windowClass;
    }

    // A new entry is seen without restarting.
    put(systemApps(2) + "org.example.Later.desktop", "[Desktop Entry]\nType=Application\nName=Later\n");
    EXPECT_TRUE(desktop_entries::byName("Later"));
}

TEST_F(DesktopEntriesTest, NamesThatWouldLeaveAFolderAreRejected)
{
    // Rejected are empty, dot, dot-dot and anything holding a slash. Accepted are leading dots, a
    // run of three dots, an inner dot pair and spaces.
    for (const char *bad : {"", ".", "..", "a/b", "/", "../etc/passwd"})
        EXPECT_FALSE(desktop_entries::isSafeFileName(QString::fromUtf8(bad))) << bad;
    for (const char *good : {"Safari", "...", ".hidden", "a..b", "Visual Studio Code"})
        EXPECT_TRUE(desktop_entries::isSafeFileName(QString::fromUtf8(good))) << good;
    // byId applies the same rule, so an id cannot reach outside the applications folders.
    EXPECT_FALSE(desktop_entries::byId(".."));
    EXPECT_FALSE(desktop_entries::byId("../applications/x"));
}
