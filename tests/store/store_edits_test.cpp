// Rename, tags, projects, notes, shown names and favourites.
#include <QDir>
#include <QFile>

#include <functional>

#include "store_actions_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;
using testing_support::writeFile;

// Each row renames one fresh shot.png and then checks four things: the catalogue row, the status,
// the shot's own file, and that no other file in the folder was touched or added.
TEST_F(ActionsTest, RenameCases)
{
    // A row that should be refused expects the name to stay "shot.png" and a status explaining
    // why; an empty status means the rename is expected to pass without a message.
    struct Row {
        const char *typed;
        QStringList existing;   // other files already in the folder
        const char *result;     // the file's name afterwards
        const char *status;
    };
    // 300 bytes plus the ".png" the store appends gives the 304 the message reports. So the
    // extension is added before the length is measured against the 255-byte limit.
    const QByteArray longName(300, 'q');
    // 251 bytes plus ".png" is exactly 255, the longest accepted name. The free name beside it,
    // "…x 2.png", would be 257 bytes, so the last row must fail instead of shortening the name.
    const QByteArray longest(251, 'x');
    const QByteArray longestPng = longest + ".png";
    // Reading the rows: blank input changes nothing; typing the current name keeps it without a "
    // 2"; a typed extension such as ".jpg" is kept, but "Report 1.2" still gets ".png"; a taken
    // name moves on to the first free " 2", " 3".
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
    // index is used in both paths below and incremented only in the second, so the folder and
    // catalogue of one row share a number.
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        // Each row gets its own folder and catalogue, so files left by an earlier row cannot turn
        // up as collisions in a later one.
        folder = home.path(QStringLiteral("row%1/Shots").arg(index));
        cataloguePath = home.path(QStringLiteral("row%1/lumbrix.sqlite").arg(index++));
        auto store = makeActionStore();
        ASSERT_TRUE(writeFile(folder + "/shot.png", "PNG"));
        for (const QString &name : row.existing)
            ASSERT_TRUE(writeFile(folder + "/" + name, "other"));
        const Shot shot = add(*store, "shot.png");

        store->rename(shot, QString::fromUtf8(row.typed));
        // The rename's writes are settled before anything is read back; the assertion stops the
        // row if they never settle.
        ASSERT_TRUE(testing_support::settleWrites(*store));
        const Shot after = *store->database().shot(shot.id);
        EXPECT_EQ(after.name, QString::fromUtf8(row.result));
        EXPECT_EQ(after.path, folder + "/" + QString::fromUtf8(row.result));
        EXPECT_EQ(store->status(), QString::fromUtf8(row.status));
        QFile file(after.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Reading back "PNG" proves the row now points at the moved original, not at an existing
        // file that merely had the wanted name.
        EXPECT_EQ(file.readAll(), "PNG") << "the shot's own file, never one it replaced";
        for (const QString &name : row.existing) {
            QFile other(folder + "/" + name);
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), "other") << name.toStdString();
        }
        // These two paths are where "../x.png" and "a/b.png" would land if a slash were obeyed;
        // neither may appear.
        EXPECT_FALSE(QFile::exists(folder + "/../x.png"));
        EXPECT_FALSE(QFile::exists(folder + "/a"));
        // Exactly one more file than the existing ones: the rename moved shot.png instead of
        // copying it, and created nothing beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), row.existing.size() + 1);
    }
}

// A status that tells of a failure, or of a search saved, goes once a later
// step makes it untrue; other steps leave it standing, and a status that has
// replaced it is not taken back. The steps run in order on one library.
TEST_F(ActionsTest, AStatusGoesOnceItNoLongerHolds)
{
    auto store = makeActionStore();
    // A library root is needed only for the two filing steps near the end.
    store->settings().setLibraryRoot(home.path("Library"));
    // vanished.png is added without a file being written, so filing and trashing it can only fail.
    for (const char *name : {"shot.png", "keep.png", "trash me.png", "file me.png"})
        ASSERT_TRUE(writeScreenshot(folder + "/" + name));
    const qint64 id = add(*store, "shot.png").id;
    const qint64 other = add(*store, "keep.png").id;
    const qint64 trashed = add(*store, "trash me.png").id;
    const qint64 filed = add(*store, "file me.png").id;
    const qint64 vanished = add(*store, "vanished.png", 10).id;
    // Each step reads the shot from the catalogue again, so it acts on the name and path left by
    // the steps before it.
    const auto shot = [&](qint64 which) { return *store->database().shot(which); };
    const QString slash = QStringLiteral("Rename failed: A file name cannot contain “/”.");
    struct Step {
        const char *what;
        std::function<void()> act;
        // Steps with a null status end in a failure message whose tail comes from the system, so
        // only their opening text can be compared.
        QString status; // afterwards; null: starts with the text in `starts`
        QString starts = {};
    };
    // Read in order: a rename that works clears a failure, but not the "Copied text" that replaced
    // it. Removing "Monthly", which was never saved, leaves "Saved “Quarterly”". Removing
    // "Quarterly" itself clears it, because that status no longer holds.
    const Step steps[] = {
        {"a rename fails", [&] { store->rename(shot(id), "a/b report"); }, slash},
        {"a rename works", [&] { store->rename(shot(id), "ok name"); }, ""},
        {"and again", [&] { store->rename(shot(id), "second name"); }, ""},
        {"fails again", [&] { store->rename(shot(id), "a/b"); }, slash},
        {"an override", [&] { store->setShownName("Notes", shot(id)); }, ""},
        {"fails before a tag", [&] { store->rename(shot(id), "a/b"); }, slash},
        {"a tag", [&] { store->addTag("urgent", {shot(id)}); }, ""},
        {"fails before a note", [&] { store->rename(shot(id), "a/b"); }, slash},
        {"a note", [&] { store->setNote("a note", shot(id)); }, ""},
        {"fails before another shot's rename", [&] { store->rename(shot(id), "a/b"); }, slash},
        {"a rename of another shot works", [&] { store->rename(shot(other), "kept"); }, ""},
        {"fails once more", [&] { store->rename(shot(id), ".."); }, "Rename failed: “..” is not a file name."},
        {"something else is told", [&] { store->setStatus("Copied text"); }, "Copied text"},
        {"a rename works after it", [&] { store->rename(shot(id), "third name"); }, "Copied text"},
        {"a search is saved", [&] { store->setQuery("Quarterly"); store->saveCurrentSearch(); }, "Saved “Quarterly”"},
        {"another is removed", [&] { store->removeSaved("Monthly"); }, "Saved “Quarterly”"},
        {"it is removed", [&] { store->removeSaved("Quarterly"); }, ""},
        {"filing fails", [&] { store->file({shot(vanished)}); }, {}, "Could not file vanished.png: "},
        {"filing works", [&] { store->file({shot(filed)}); }, "Filed 1 shot into the library"},
        {"the Trash fails", [&] { store->trash({shot(vanished)}); }, {}, "Trash failed: "},
        {"the Trash works", [&] { store->trash({shot(trashed)}); }, "Moved 1 to Trash"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const QString before = store->status();
        int told = 0;
        // told is a local of this iteration and is captured by reference, so the connection must
        // be dropped at the end of the step. A later emission would otherwise write to a dead
        // variable.
        const QMetaObject::Connection counting = QObject::connect(store.get(), &Store::statusChanged, [&] { ++told; });
        step.act();
        ASSERT_TRUE(testing_support::settleWrites(*store));
        // The Trash answers later; it always tells.
        if (QString(step.what).contains("Trash")) {
            // Without waiting for at least one statusChanged, the check below could still see the
            // status left by the step before.
            ASSERT_TRUE(settleUntil([&] { return told > 0; }));
        }
        QObject::disconnect(counting);
        // A step with an expected "" is not null, since a string literal makes an empty non-null
        // QString; those steps get the exact comparison. Only the two defaulted {} entries take
        // the prefix check.
        if (step.status.isNull()) {
            EXPECT_TRUE(store->status().startsWith(step.starts)) << store->status().toStdString();
        } else {
            EXPECT_EQ(store->status(), step.status) << "before: " << before.toStdString();
        }
    }
    // Of all the renames of id, only "ok name", "second name" and "third name" worked; the last
    // one gets ".png" appended.
    EXPECT_EQ(shot(id).name, "third name.png");
}

// The status tells what happened last: a failure gives way to any later
// action that succeeds, also one that tells nothing of its own; a text that
// tells no failure stays until something else is told.
TEST_F(ActionsTest, AFailureGivesWayToALaterSuccess)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/shot.png"));
    const qint64 id = add(*store, "shot.png").id;
    const qint64 vanished = add(*store, "vanished.png", 10).id;
    // The secret shot is written straight into the catalogue. The reload below makes the store see
    // it together with the two settings.
    const qint64 secret = insert(store->database(), folder, {.name = "secret.png", .ocr = "token", .sensitive = {"Token"}});
    store->settings().setProtectSensitive(true);
    store->settings().setLibraryRoot(home.path("Library"));
    store->reload();
    // With no authenticator available and sensitive previews protected, withAccess on the secret
    // shot cannot succeed and reports that.
    env.authenticator->available = false;
    const auto shot = [&](qint64 which) { return shotWithID(*store, which); };
    // The filing case moves its file into the library, so every round writes a new "file me N.png"
    // instead of reusing the one already filed.
    int filings = 0;

    struct Failure {
        const char *what;
        std::function<void()> act;
        QString starts;
    };
    // Every failure is paired with every success, 4 × 5 = 20 rounds on one shot, so the status
    // must be cleared at the start of each round.
    const Failure failures[] = {
        {"the Trash fails", [&] { store->trash({shot(vanished)}); }, "Trash failed: "},
        {"nothing can unlock", [&] { store->withAccess({shot(secret)}, {}); }, "Cannot unlock sensitive previews"},
        {"a rename fails", [&] { store->rename(shot(id), "a/b"); }, "Rename failed: "},
        {"one shot of two cannot be filed",
         [&] {
             const QString name = QStringLiteral("file me %1.png").arg(++filings);
             ASSERT_TRUE(writeScreenshot(folder + "/" + name));
             // A two-shot batch where one files and the vanished one fails; the status combines
             // the count filed with the failure.
             store->file({add(*store, name), shot(vanished)});
         },
         "Filed 1 shot into the library · could not file 1: "},
    };
    struct Success {
        const char *what;
        std::function<void()> act;
    };
    const Success successes[] = {
        {"a tag added", [&] { store->addTag("urgent", {shot(id)}); }},
        {"a tag removed", [&] { store->removeTag("urgent", shot(id)); }},
        {"a note edited", [&] { store->setNote("a note", shot(id)); }},
        {"a favourite marked", [&] { store->toggleFavorite(shot(id)); }},
        {"a shown name set", [&] { store->setShownName("Notes", shot(id)); }},
    };
    for (const Failure &failure : failures) {
        for (const Success &success : successes) {
            SCOPED_TRACE(std::string(failure.what) + ", then " + success.what);
            // Clearing first makes the wait below stop on this failure's own message, not on one
            // left from the round before.
            store->setStatus("");
            failure.act();
            ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
            ASSERT_TRUE(testing_support::settleWrites(*store));
            ASSERT_TRUE(store->status().startsWith(failure.starts)) << store->status().toStdString();
            // Doing nothing is no success.
            store->addTag(" , ", {shot(id)});
            ASSERT_TRUE(store->status().startsWith(failure.starts)) << store->status().toStdString();

            success.act();
            ASSERT_TRUE(testing_support::settleWrites(*store));
            // None of these actions sets text of its own, yet each must clear the failure it
            // follows.
            EXPECT_EQ(store->status(), "");
        }
    }
    // "Copied text" tells of no failure, so a later successful tag leaves it in place.
    store->setStatus("Copied text");
    store->addTag("later", {shot(id)});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(store->status(), "Copied text");
}

TEST_F(ActionsTest, RenameOfAVanishedFileFailsAndKeepsTheRow)
{
    auto store = makeActionStore();
    // gone.png is added with no file written, so the rename has nothing to move and the row keeps
    // its old path.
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
    // After the rename rewrote the name and path, the row must still report filed.
    EXPECT_TRUE(store->database().shot(shot.id)->filed);
}

TEST_F(ActionsTest, TagsAreCleanedAndAddedOnlyWhereMissing)
{
    auto store = makeActionStore();
    QList<Shot> shots;
    for (int i = 0; i < 5; ++i)
        shots.append(add(*store, QStringLiteral("s%1.png").arg(i), 1));
    // Tags are set in the catalogue directly, and the reload makes the store see them before the
    // shots are copied out below.
    store->database().setTags(shots[1].id, {"urgent", "x"});
    store->database().setTags(shots[3].id, {"urgent"});
    store->reload();

    QList<Shot> current;
    for (const Shot &shot : shots)
        current.append(*store->database().shot(shot.id));
    // " urgent, " cleans to "urgent". Shots 1 and 3 already have it, so only 0, 2 and 4 gain it,
    // and shot 1 keeps "x" after it.
    store->addTag(" urgent, ", current);
    const QList<QStringList> expected{
        {"urgent"}, {"urgent", "x"}, {"urgent"}, {"urgent"}, {"urgent"}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(store->database().shot(shots[i].id)->tags, expected[i]) << i;

    // Again: nothing changes; blank tags do nothing.
    store->addTag("urgent,", {*store->database().shot(shots[0].id)});
    // Tabs and spaces alone clean to nothing, so this call adds no empty tag.
    store->addTag(" \t", {*store->database().shot(shots[0].id)});
    EXPECT_EQ(store->database().shot(shots[0].id)->tags, QStringList{"urgent"});

    // Only the named tag goes; shot 1 keeps "x".
    store->removeTag("urgent", *store->database().shot(shots[1].id));
    EXPECT_EQ(store->database().shot(shots[1].id)->tags, QStringList{"x"});
}

// Commas become spaces: a tag of commas would be blank, and the spaces a
// comma leaves at an end or beside a space would make look-alike tags.
TEST_F(ActionsTest, ATagOfCommasAndSpacesAddsNothing)
{
    // Worked example: "a ,, b" becomes "a    b" once its commas are spaces, then the run of spaces
    // collapses to one, giving "a b".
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
        // A new shot for each row keeps tags from earlier rows from piling up.
        const Shot shot = add(*store, QStringLiteral("t%1.png").arg(n++), 1);
        store->addTag(QString::fromUtf8(row.typed), {shot});
        EXPECT_EQ(store->database().shot(shot.id)->tags, row.tags);
    }
}

TEST_F(ActionsTest, ProjectsAreRegisteredSortedOnceAndTagged)
{
    auto store = makeActionStore();
    // The list starts unsorted; registering a new project re-sorts the whole list.
    store->settings().setProjects({"b", "Q10", "a"});
    const Shot one = add(*store, "one.png", 1);
    const Shot two = add(*store, "two.png", 1);

    // The name is trimmed to "Q3", stored on each shot as the tag "project:Q3", and reported in
    // the status.
    store->assignProject(" Q3\n", {one, two});
    EXPECT_EQ(store->status(), "Added to Q3");
    // Q3 comes before Q10 and lower-case a, b before Q. So digits compare by value and case is
    // ignored; plain ordering would give "Q10" before "Q3" and "Q" before "a".
    EXPECT_EQ(store->settings().projects(), (QStringList{"a", "b", "Q3", "Q10"}));
    EXPECT_EQ(store->database().shot(one.id)->tags, QStringList{"project:Q3"});
    EXPECT_EQ(store->database().shot(two.id)->tags, QStringList{"project:Q3"});

    // A known project leaves the list as it stands, even unsorted.
    store->settings().setProjects({"z", "Q3"});
    // Assigning a project the shot already has neither adds a second tag nor re-sorts the list.
    store->assignProject("Q3", {*store->database().shot(one.id)});
    EXPECT_EQ(store->settings().projects(), (QStringList{"z", "Q3"}));
    EXPECT_EQ(store->database().shot(one.id)->tags, QStringList{"project:Q3"});

    store->setStatus("before");
    // A blank project name does nothing, not even replace the status.
    store->assignProject("  ", {one});
    EXPECT_EQ(store->status(), "before");
}

TEST_F(ActionsTest, NoteShownNameAndFavourite)
{
    auto store = makeActionStore();
    const Shot shot = add(*store, "a.png", 1);

    // The note is stored exactly as typed, spaces included, and its words are found by matching.
    store->setNote("  quarterly zebra  ", shot);
    EXPECT_EQ(store->database().shot(shot.id)->note, "  quarterly zebra  ");
    EXPECT_EQ(idsOf(store->matching("zebra")), QList<qint64>{shot.id});

    // A shown name is trimmed of spaces and the newline, and an empty one clears it.
    store->setShownName("  Mail \n", shot);
    EXPECT_EQ(store->database().shot(shot.id)->shownName, "Mail");
    EXPECT_TRUE(store->matching("Mail").isEmpty()) << "a shown name is not searchable";
    store->setShownName("", shot);
    EXPECT_EQ(store->database().shot(shot.id)->shownName, "");

    // The caller's copy decides, not the catalogue.
    store->toggleFavorite(shot);
    EXPECT_TRUE(store->database().shot(shot.id)->favorite);
    // Both calls pass the same stale copy with favorite unset, so each one sets it and the second
    // does not unset it.
    store->toggleFavorite(shot);
    EXPECT_TRUE(store->database().shot(shot.id)->favorite);
    EXPECT_TRUE(store->status().isEmpty());
}
