#include "core/app_icons.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include "core/app_identity.h"
#include "support/temp_home.h"

namespace {

// The caches live as long as the process, so every case below uses names of its own.
class AppIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", home.path("system").toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_oldDataDirs); }

    QString apps() const { return home.dataHome() + "/applications/"; }

    // A small PNG icon file; returns its path.
    QString iconFile(const QString &name)
    {
        const QString path = home.path("pixmaps/" + name + ".png");
        QDir().mkpath(home.path("pixmaps"));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    void entry(const QString &file, const QString &name, const QString &icon)
    {
        ASSERT_TRUE(testing_support::writeFile(
            file, ("[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + icon + "\n").toUtf8()));
    }

    testing_support::TempHome home;
    QByteArray m_oldDataDirs;
};

} // namespace

TEST_F(AppIconsTest, FindsByDesktopIdThenByName)
{
    entry(apps() + "org.example.Viewer.desktop", "Viewer", iconFile("viewer"));
    entry(apps() + "org.example.Writer.desktop", "Writer Pro", iconFile("writer"));
    EXPECT_FALSE(app_icons::icon("Anything", "org.example.Viewer").isNull());
    // An unknown id falls back to the name.
    EXPECT_FALSE(app_icons::icon("Writer Pro", "org.example.Unknown").isNull());
    EXPECT_TRUE(app_icons::icon("Nobody Has This", "org.example.Nobody").isNull());
}

TEST_F(AppIconsTest, RemembersHitsAndMissesPerKey)
{
    const QString file = apps() + "org.example.Cached.desktop";
    entry(file, "Cached Tool", iconFile("cached"));
    EXPECT_FALSE(app_icons::icon("Cached Tool", "org.example.Cached").isNull());
    EXPECT_TRUE(app_icons::icon("Later Tool").isNull());
    ASSERT_TRUE(QFile::remove(file));
    entry(apps() + "org.example.Later.desktop", "Later Tool", iconFile("later"));

    // Same id with another name: the remembered hit, no new search.
    EXPECT_FALSE(app_icons::icon("Some Other Name", "org.example.Cached").isNull());
    // Same name with another id is another key: a new search, which no longer finds it.
    EXPECT_TRUE(app_icons::icon("Cached Tool", "org.example.CachedToo").isNull());
    // A remembered miss stays a miss for the life of the process.
    EXPECT_TRUE(app_icons::icon("Later Tool").isNull());
    EXPECT_FALSE(app_icons::icon("Later Tool", "org.example.Later").isNull());
}

TEST_F(AppIconsTest, CleansTheNameBeforeSearching)
{
    entry(apps() + "org.example.Marked.desktop", "Marked Editor", iconFile("marked"));
    entry(apps() + "org.example.Spaced.desktop", "Spaced Editor", iconFile("spaced"));
    EXPECT_FALSE(app_icons::icon(QStringLiteral("\u200EMarked Editor\u200F")).isNull());
    EXPECT_FALSE(app_icons::icon(QStringLiteral(" \tSpaced Editor  ")).isNull());
    // Nothing left after cleaning and an unknown id: nothing, and remembered.
    EXPECT_TRUE(app_icons::icon(QStringLiteral("\u200E \u200F"), "org.example.Blank").isNull());
    entry(apps() + "org.example.Blank.desktop", "Blank", iconFile("blank"));
    EXPECT_TRUE(app_icons::icon(QStringLiteral("\u200E \u200F"), "org.example.Blank").isNull());
}

TEST_F(AppIconsTest, FolderSearchGoesOneLevelDeepAndNoFurther)
{
    // Named after the application but showing another name, so only the file name finds them.
    entry(apps() + "Top Level.desktop", "Shown Otherwise 1", iconFile("top"));
    entry(apps() + "vendor/Deep One.desktop", "Shown Otherwise 2", iconFile("deep"));
    entry(apps() + "vendor/inner/Deeper Two.desktop", "Shown Otherwise 3", iconFile("deeper"));
    EXPECT_FALSE(app_icons::icon("Top Level").isNull());
    EXPECT_FALSE(app_icons::icon("Deep One").isNull());
    EXPECT_TRUE(app_icons::icon("Deeper Two").isNull());
}

TEST_F(AppIconsTest, NamesThatWouldLeaveTheFolderFindNothing)
{
    entry(home.dataHome() + "/outside/Escaped.desktop", "Not Shown", iconFile("escaped"));
    entry(apps() + "vendor/Harmless.desktop", "Also Not Shown", iconFile("harmless"));
    for (const char *name : {"../outside/Escaped", "../../outside/Escaped", "vendor/Harmless", ".", ".."})
        EXPECT_TRUE(app_icons::icon(QString::fromUtf8(name)).isNull()) << name;
}

TEST_F(AppIconsTest, IconNamesComeFromTheIconTheme)
{
    const QString themes = home.path("icons");
    ASSERT_TRUE(testing_support::writeFile(themes + "/hicolor/index.theme",
                                           "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                                           "[48x48/apps]\nSize=48\nType=Fixed\n"));
    QDir().mkpath(themes + "/hicolor/48x48/apps");
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(themes + "/hicolor/48x48/apps/lumbrix-test-themed.png"));
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName("hicolor");

    entry(apps() + "org.example.Themed.desktop", "Themed", "lumbrix-test-themed");
    entry(apps() + "org.example.Unthemed.desktop", "Unthemed", "lumbrix-test-no-such-icon");
    EXPECT_FALSE(app_icons::icon("Themed", "org.example.Themed").isNull());
    EXPECT_TRUE(app_icons::icon("Unthemed", "org.example.Unthemed").isNull());

    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
}

TEST_F(AppIconsTest, ThisApplicationGetsItsOwnIcon)
{
    entry(apps() + "org.example.lumbrixtest.desktop", "Lumbrix Test", iconFile("own"));
    // The companion asks for its own identifier, which has no entry of its own.
    app_identity::ScopedRunningIdentifier running(QStringLiteral("org.example.lumbrixtest.menubar"));
    EXPECT_FALSE(app_icons::icon("", "org.example.lumbrixtest.menubar").isNull());
}
