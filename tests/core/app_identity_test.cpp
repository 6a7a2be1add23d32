#include "core/app_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "core/defaults_suite.h"
#include "support/temp_home.h"

namespace {

// The released identifier: a build that changes it moves every user's settings.
const QString base = QStringLiteral("com.kavelmorrin.lumbrix");

constexpr char kChildVar[] = "LUMBRIX_TEST_PRINT_IDENTITY";

} // namespace

TEST(AppIdentityChild, PrintIdentity)
{
    if (qgetenv(kChildVar).isEmpty())
        GTEST_SKIP() << "only runs as the child of an identity test";
    printf("identity=%s helper=%d\n", qPrintable(app_identity::bundleIdentifier()),
           int(app_identity::isMenuBarHelper()));
}

TEST(AppIdentityTest, RolesFromTheRunningIdentifier)
{
    struct Row {
        const char *name;
        std::optional<QString> running;
        QString bundleIdentifier;
        bool helper;
    };
    const Row rows[] = {
        {"base", base, base, false},
        {"companion", base + ".menubar", base, true},
        {"none", std::nullopt, base, false},
        {"other", QStringLiteral("org.example.tool"), QStringLiteral("org.example.tool"), false},
        {"other companion", QStringLiteral("org.example.tool.menubar"), QStringLiteral("org.example.tool"), true},
        {"only one suffix removed", base + ".menubar.menubar", base + ".menubar", true},
    };
    for (const Row &row : rows) {
        app_identity::ScopedRunningIdentifier scoped(row.running);
        EXPECT_EQ(app_identity::bundleIdentifier(), row.bundleIdentifier) << row.name;
        EXPECT_EQ(app_identity::isMenuBarHelper(), row.helper) << row.name;
    }
    EXPECT_EQ(app_identity::runningIdentifier(), base) << "the test program is not the companion";
}

TEST(AppIdentityTest, CompanionIsTheSameProgramUnderASecondName)
{
    testing_support::TempHome home;
    const QString link = home.path(app_identity::companionExecutableName);
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), link));
    struct Row {
        QString program;
        QString expected;
    };
    const Row rows[] = {
        {link, QStringLiteral("identity=%1 helper=1").arg(base)},
        {QCoreApplication::applicationFilePath(), QStringLiteral("identity=%1 helper=0").arg(base)},
    };
    for (const Row &row : rows) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVar, QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(row.program, {QStringLiteral("--gtest_filter=AppIdentityChild.PrintIdentity")});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(row.expected)) << qPrintable(row.program);
    }
}

TEST(AppIdentityTest, MigrationCopiesOnlyMissingKeysOnce)
{
    testing_support::TempHome home;
    const QString folder = home.path("config/lumbrix");
    {
        DefaultsSuite old(app_identity::suitePath(folder, app_identity::oldDomainName));
        old.setValue(QStringLiteral("thumbSize"), 240);
        old.setValue(QStringLiteral("runOCR"), false);
        DefaultsSuite shared(app_identity::suitePath(folder, base));
        shared.setValue(QStringLiteral("runOCR"), true);
    }
    const auto suite = app_identity::openDefaults(folder, base);
    EXPECT_EQ(suite->value(QStringLiteral("thumbSize")), QVariant(qint64(240)));
    EXPECT_EQ(suite->value(QStringLiteral("runOCR")), QVariant(true));
    EXPECT_EQ(suite->value(app_identity::migrationFlagKey), QVariant(true));
    const auto old = DefaultsSuite::readFile(app_identity::suitePath(folder, app_identity::oldDomainName));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->size(), 2) << "the old domain is left as it was";
}

TEST(AppIdentityTest, MigrationWithoutOldDomainOnlySetsTheFlag)
{
    testing_support::TempHome home;
    const QString folder = home.path("config/lumbrix");
    {
        const auto suite = app_identity::openDefaults(folder, base);
        EXPECT_EQ(suite->keys(), QStringList{app_identity::migrationFlagKey});
    }
    {
        DefaultsSuite old(app_identity::suitePath(folder, app_identity::oldDomainName));
        old.setValue(QStringLiteral("thumbSize"), 240);
    }
    const auto again = app_identity::openDefaults(folder, base);
    EXPECT_FALSE(again->contains(QStringLiteral("thumbSize"))) << "a later old domain is never copied";
}

TEST(AppIdentityTest, SharedSuiteLivesUnderTheConfigFolder)
{
    EXPECT_EQ(app_identity::suitesFolder(), QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/lumbrix");
    EXPECT_EQ(app_identity::defaults().filePath(), app_identity::suitePath(app_identity::suitesFolder(), base));
}
