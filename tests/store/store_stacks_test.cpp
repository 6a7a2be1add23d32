// Stacks: one per application key, named after the newest member.
#include "store_fixture.h"

using namespace store_testing;

class StacksTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();
    // Rows go straight into the database under "/f". No file exists for them, and stacks only
    // change after the next reload.
    qint64 add(const Spec &spec) { return insert(store->database(), "/f", spec); }
};

TEST_F(StacksTest, TwoShotsMakeAStack)
{
    const qint64 a = add({.name = "a.png", .date = noon - 50, .appName = "Mail", .trusted = true});
    store->reload();
    // A single Mail shot makes no stack, so a stack needs at least two members.
    EXPECT_TRUE(store->shotStacks().isEmpty());
    const qint64 b = add({.name = "b.png", .date = noon - 10, .appName = "Mail", .trusted = true});
    // Pairs grouped only by a shown name, or with no application at all, make no stack.
    add({.name = "desk.png", .shownName = "Desktop"});
    add({.name = "desk2.png", .shownName = "Desktop"});
    add({.name = "none.png"});
    add({.name = "none2.png"});
    store->reload();
    ASSERT_EQ(store->shotStacks().size(), 1);
    const ShotStack &stack = store->shotStacks().first();
    EXPECT_EQ(stack.id, QStringLiteral("stack:app:mail"));
    EXPECT_EQ(stack.title, QStringLiteral("Mail"));
    EXPECT_EQ(stack.symbol, QStringLiteral("square.stack.3d.up"));
    EXPECT_EQ(stack.shotIDs, (QSet<qint64>{a, b}));
    // newest is the date of b, the later member (noon - 10).
    EXPECT_EQ(stack.newest, noon - 10);
}

TEST_F(StacksTest, OneApplicationGivesOneStackNamedByItsNewestShot)
{
    // The same application under two spellings and two identifiers.
    add({.name = "old.png", .date = noon - 300, .appName = "Sketchpad", .bundleID = "sketchpad.desktop", .trusted = true});
    // "Sketchpad" and "SketchPad" fold to one key, "stack:app:sketchpad". The title and bundle ID
    // come from new.png, the newest at noon - 100, not from the row added last.
    add({.name = "new.png", .date = noon - 100, .appName = "SketchPad", .bundleID = "org.sketch.Pad.desktop", .trusted = true});
    add({.name = "mid.png", .date = noon - 200, .appName = "Sketchpad", .bundleID = "sketchpad.desktop", .trusted = true});
    store->reload();
    ASSERT_EQ(store->shotStacks().size(), 1);
    const ShotStack &stack = store->shotStacks().first();
    EXPECT_EQ(stack.id, QStringLiteral("stack:app:sketchpad"));
    EXPECT_EQ(stack.title, QStringLiteral("SketchPad"));
    EXPECT_EQ(stack.bundleID, QStringLiteral("org.sketch.Pad.desktop"));
    EXPECT_EQ(stack.shotIDs.size(), 3);
}

TEST_F(StacksTest, OrderedByNewestMember)
{
    add({.name = "m1.png", .date = noon - 500, .appName = "Mail", .trusted = true});
    add({.name = "m2.png", .date = noon - 400, .appName = "Mail", .trusted = true});
    add({.name = "t1.png", .date = noon - 600, .appName = "Terminal", .trusted = true});
    // Terminal's newest member (noon - 10) beats Mail's (noon - 400), so Terminal comes first even
    // though it also holds the oldest shot.
    add({.name = "t2.png", .date = noon - 10, .appName = "Terminal", .trusted = true});
    store->reload();
    ASSERT_EQ(store->shotStacks().size(), 2);
    EXPECT_EQ(store->shotStacks()[0].title, QStringLiteral("Terminal"));
    EXPECT_EQ(store->shotStacks()[1].title, QStringLiteral("Mail"));
}

TEST_F(StacksTest, LockedSensitiveShotsStayOut)
{
    add({.name = "a.png", .date = noon - 50, .appName = "Mail", .trusted = true});
    const qint64 secret = add({.name = "b.png", .date = noon - 10, .ocr = "pw", .sensitive = {"password"},
                               .appName = "Mail", .trusted = true});
    store->reload();
    // With the secret shot locked, Mail has one shot left and so no stack. The stack filter then
    // shows nothing, not even the unlocked member.
    EXPECT_TRUE(store->shotStacks().isEmpty());
    store->setFilter(Filter::stack("stack:app:mail", "Mail"));
    EXPECT_TRUE(store->visible().isEmpty());

    store->withAccess({shotWithID(*store, secret)}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    ASSERT_EQ(store->shotStacks().size(), 1);
    EXPECT_EQ(store->visible().size(), 2);

    // After locking again with protection switched off, the reload treats nothing as protected, so
    // the two-shot stack stays.
    store->lockSensitive();
    store->settings().setProtectSensitive(false);
    store->reload();
    EXPECT_EQ(store->shotStacks().size(), 1);
}
