// Rename, tags, projects, notes, shown names and favourites.
#include <QDir>
#include <QFile>

#include "store_actions_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;
using testing_support::writeFile;

TEST_F(ActionsTest, RenameCases)
{
    struct Row {
        const char *typed;
        QStringList existing;   // other files already in the folder
        const char *result;     // the file's name afterwards
        const char *status;
    };
    const QByteArray longName(300, 'q');
    const QByteArray longest(251, 'x');
    const QByteArray longestPng = longest + ".png";
    const Row rows[] = {
        {"shot.png", {}, "shot.png", ""},
        {"   \t ", {}, "shot.png", ""},
        {"Receipt", {}, "Receipt.png", ""},
        {"  Receipt\t", {}, "Receipt.png", ""},
        {"Receipt.jpg", {}, "Receipt.jpg", ""},
        {"Report 1.2", {}, "Report 1.2.png", ""},
        {"Q3 report v1.2", {}, "Q3 report v1.2.png", ""},
        {"taken", {"taken.png"}, "taken 2.png", ""},
        {"taken.png", {"taken.png", "taken 2.png"}, "taken 3.png", ""},
        {"../x.png", {}, "shot.png", "Rename failed: A file name cannot contain “/”."},
        {"a/b.png", {}, "shot.png", "Rename failed: A file name cannot contain “/”."},
        {"..", {}, "shot.png", "Rename failed: “..” is not a file name."},
        {".", {}, "shot.png", "Rename failed: “.” is not a file name."},
        {longName.constData(), {}, "shot.png",
         "Rename failed: A file name can be at most 255 bytes long; this one has 304."},
        {longest.constData(), {}, longestPng.constData(), ""},
        // The free name beside it would be longer than the file system takes.
        {longest.constData(), {QString::fromLatin1(longestPng)}, "shot.png",
         "Rename failed: A file name can be at most 255 bytes long."},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        folder = home.path(QStringLiteral("row%1/Shots").arg(index));
        cataloguePath = home.path(QStringLiteral("row%1/lumbrix.sqlite").arg(index++));
        auto store = makeActionStore();
        ASSERT_TRUE(writeFile(folder + "/shot.png", "PNG"));
        for (const QString &name : row.existing)
            ASSERT_TRUE(writeFile(folder + "/" + name, "other"));
        const Shot shot = add(*store, "shot.png");

        store->rename(shot, QString::fromUtf8(row.typed));
        ASSERT_TRUE(testing_support::settleWrites(*store));
        const Shot after = *store->database().shot(shot.id);
        EXPECT_EQ(after.name, QString::fromUtf8(row.result));
        EXPECT_EQ(after.path, folder + "/" + QString::fromUtf8(row.result));
        EXPECT_EQ(store->status(), QString::fromUtf8(row.status));
        QFile file(after.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "PNG") << "the shot's own file, never one it replaced";
        for (const QString &name : row.existing) {
            QFile other(folder + "/" + name);
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), "other") << name.toStdString();
        }
        EXPECT_FALSE(QFile::exists(folder + "/../x.png"));
        EXPECT_FALSE(QFile::exists(folder + "/a"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), row.existing.size() + 1);
    }
}

TEST_F(ActionsTest, RenameOfAVanishedFileFailsAndKeepsTheRow)
{
    auto store = makeActionStore();
    const Shot shot = add(*store, "gone.png", 3);
    store->rename(shot, "New");
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_TRUE(store->status().startsWith("Rename failed: ")) << store->status().toStdString();
    EXPECT_EQ(store->database().shot(shot.id)->path, shot.path);
}

TEST_F(ActionsTest, RenameKeepsTheFiledFlag)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeFile(folder + "/a.png", "x"));
    const Shot shot = add(*store, "a.png", -1, {}, true);
    store->rename(shot, "b");
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_TRUE(store->database().shot(shot.id)->filed);
}

TEST_F(ActionsTest, TagsAreCleanedAndAddedOnlyWhereMissing)
{
    auto store = makeActionStore();
    QList<Shot> shots;
    for (int i = 0; i < 5; ++i)
        shots.append(add(*store, QStringLiteral("s%1.png").arg(i), 1));
    store->database().setTags(shots[1].id, {"urgent", "x"});
    store->database().setTags(shots[3].id, {"urgent"});
    store->reload();

    QList<Shot> current;
    for (const Shot &shot : shots)
        current.append(*store->database().shot(shot.id));
    store->addTag(" urgent, ", current);
    const QList<QStringList> expected{
        {"urgent"}, {"urgent", "x"}, {"urgent"}, {"urgent"}, {"urgent"}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(store->database().shot(shots[i].id)->tags, expected[i]) << i;

    // Again: nothing changes; blank tags do nothing.
    store->addTag("urgent,", {*store->database().shot(shots[0].id)});
    store->addTag(" \t", {*store->database().shot(shots[0].id)});
    EXPECT_EQ(store->database().shot(shots[0].id)->tags, QStringList{"urgent"});

    store->removeTag("urgent", *store->database().shot(shots[1].id));
    EXPECT_EQ(store->database().shot(shots[1].id)->tags, QStringList{"x"});
}

// Commas become spaces: a tag of commas would be blank, and the spaces a
// comma leaves at an end or beside a space would make look-alike tags.
TEST_F(ActionsTest, ATagOfCommasAndSpacesAddsNothing)
{
    struct Row { const char *typed; QStringList tags; };
    const Row rows[] = {
        {",", {}},
        {" , ", {}},
        {",,\t,", {}},
        {"a,b", {"a b"}},
        {" urgent, ", {"urgent"}},
        {",x", {"x"}},
        {"c,", {"c"}},
        {",d", {"d"}},
        {"a, b", {"a b"}},
        {"a ,, b", {"a b"}},
        {"a  b", {"a b"}},
        {", \tq3 ,", {"q3"}},
    };
    auto store = makeActionStore();
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        const Shot shot = add(*store, QStringLiteral("t%1.png").arg(n++), 1);
        store->addTag(QString::fromUtf8(row.typed), {shot});
        EXPECT_EQ(store->database().shot(shot.id)->tags, row.tags);
    }
}

TEST_F(ActionsTest, ProjectsAreRegisteredSortedOnceAndTagged)
{
    auto store = makeActionStore();
    store->settings().setProjects({"b", "Q10", "a"});
    const Shot one = add(*store, "one.png", 1);
    const Shot two = add(*store, "two.png", 1);

    store->assignProject(" Q3\n", {one, two});
    EXPECT_EQ(store->status(), "Added to Q3");
    EXPECT_EQ(store->settings().projects(), (QStringList{"a", "b", "Q3", "Q10"}));
    EXPECT_EQ(store->database().shot(one.id)->tags, QStringList{"project:Q3"});
    EXPECT_EQ(store->database().shot(two.id)->tags, QStringList{"project:Q3"});

    // A known project leaves the list as it stands, even unsorted.
    store->settings().setProjects({"z", "Q3"});
    store->assignProject("Q3", {*store->database().shot(one.id)});
    EXPECT_EQ(store->settings().projects(), (QStringList{"z", "Q3"}));
    EXPECT_EQ(store->database().shot(one.id)->tags, QStringList{"project:Q3"});

    store->setStatus("before");
    store->assignProject("  ", {one});
    EXPECT_EQ(store->status(), "before");
}

TEST_F(ActionsTest, NoteShownNameAndFavourite)
{
    auto store = makeActionStore();
    const Shot shot = add(*store, "a.png", 1);

    store->setNote("  quarterly zebra  ", shot);
    EXPECT_EQ(store->database().shot(shot.id)->note, "  quarterly zebra  ");
    EXPECT_EQ(idsOf(store->matching("zebra")), QList<qint64>{shot.id});

    store->setShownName("  Mail \n", shot);
    EXPECT_EQ(store->database().shot(shot.id)->shownName, "Mail");
    EXPECT_TRUE(store->matching("Mail").isEmpty()) << "a shown name is not searchable";
    store->setShownName("", shot);
    EXPECT_EQ(store->database().shot(shot.id)->shownName, "");

    // The caller's copy decides, not the catalogue.
    store->toggleFavorite(shot);
    EXPECT_TRUE(store->database().shot(shot.id)->favorite);
    store->toggleFavorite(shot);
    EXPECT_TRUE(store->database().shot(shot.id)->favorite);
    EXPECT_TRUE(store->status().isEmpty());
}
