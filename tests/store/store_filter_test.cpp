// Filter titles, symbols, equality and membership, case by case.
#include "store_fixture.h"

using namespace store_testing;

TEST(FilterTest, TitlesAndSymbols)
{
    struct Case {
        Filter filter;
        QString title;
        QString symbol;
    };
    // Content and stack filters take a display title apart from their key; a smart filter takes
    // its title from the collection.
    const QList<Case> cases = {
        {Filter::inbox(), "Inbox", "tray"},
        {Filter::all(), "All Shots", "square.grid.2x2"},
        {Filter::today(), "Today", "clock"},
        {Filter::week(), "Last 7 Days", "calendar"},
        {Filter::favorites(), "Favorites", "star"},
        {Filter::sensitive(), "Sensitive", "exclamationmark.shield"},
        {Filter::tag("bills"), "bills", "tag"},
        {Filter::content("app:mail", "Mail"), "Mail", "square.stack.3d.up"},
        {Filter::saved("tax 2024"), "tax 2024", "bookmark"},
        {Filter::similar(4), "Similar Shots", "square.on.square"},
        {Filter::smart(SmartCollection::code), "Code", "chevron.left.forwardslash.chevron.right"},
        {Filter::smart(SmartCollection::receipts), "Receipts", "receipt"},
        {Filter::stack("stack:app:mail", "Mail"), "Mail", "square.stack.3d.up"},
        {Filter::project("Alpha"), "Alpha", "folder.badge.gearshape"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.filter.title(), c.title);
        EXPECT_EQ(c.filter.symbol(), c.symbol) << c.title.toStdString();
    }
}

TEST(FilterTest, EqualityAndHashByValue)
{
    EXPECT_EQ(Filter::tag("a"), Filter::tag("a"));
    // Equality looks at the kind of filter as well as the text, so a tag and a saved search named
    // "a" differ.
    EXPECT_NE(Filter::tag("a"), Filter::saved("a"));
    // The title counts for equality here, even though membership further down matches content by
    // key alone.
    EXPECT_NE(Filter::content("app:mail", "Mail"), Filter::content("app:mail", "Post"));
    EXPECT_EQ(qHash(Filter::similar(3)), qHash(Filter::similar(3)));
    EXPECT_EQ(qHash(Filter::project("x")), qHash(Filter::project("x")));
    // The two inbox filters collapse into one, leaving two members.
    QSet<Filter> set{Filter::inbox(), Filter::inbox(), Filter::all()};
    EXPECT_EQ(set.size(), 2);
}

// The store is made with the fixture, and every shot is inserted under "/f" with its id kept by
// name.
class FilterMembershipTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();
    QHash<QString, qint64> ids;

    void add(const Spec &spec) { ids.insert(spec.name, insert(store->database(), QStringLiteral("/f"), spec)); }

    // The names are sorted so the checks do not depend on the order visible returns.
    QStringList visibleUnder(const Filter &filter)
    {
        store->setFilter(filter);
        QStringList names;
        for (const Shot &shot : store->visible())
            names.append(shot.name);
        names.sort();
        return names;
    }
};

TEST_F(FilterMembershipTest, CaseByCase)
{
    // Dates count back from the fixture's noon; only inbox.png is left unfiled.
    add({.name = "inbox.png", .date = noon - 60});
    add({.name = "filed.png", .date = noon - 2 * 86400, .filed = true});
    add({.name = "fav.png", .date = noon - 8 * 86400, .filed = true, .favorite = true});
    add({.name = "secret.png", .date = noon - 3600, .filed = true, .ocr = "x", .sensitive = {"password"}});
    add({.name = "tagged.png", .date = noon - 10 * 86400, .filed = true, .tags = {"bills", "project:Alpha"}});
    add({.name = "bare.png", .date = noon - 10 * 86400, .filed = true, .tags = {"Alpha"}});
    add({.name = "mail1.png", .date = noon - 20 * 86400, .filed = true, .appName = "Mail", .trusted = true});
    add({.name = "mail2.png", .date = noon - 21 * 86400, .filed = true, .appName = "Mail", .trusted = true});
    add({.name = "code.png", .date = noon - 30 * 86400, .filed = true, .ocr = "import x\n{"});
    store->reload();

    EXPECT_EQ(visibleUnder(Filter::inbox()), QStringList{"inbox.png"});
    EXPECT_EQ(visibleUnder(Filter::all()).size(), 9);
    // Both shots are from earlier the same day, one minute and one hour before noon.
    EXPECT_EQ(visibleUnder(Filter::today()), (QStringList{"inbox.png", "secret.png"}));
    // fav.png is 8 days old and falls outside the week.
    EXPECT_EQ(visibleUnder(Filter::week()), (QStringList{"filed.png", "inbox.png", "secret.png"}));
    EXPECT_EQ(visibleUnder(Filter::favorites()), QStringList{"fav.png"});
    EXPECT_EQ(visibleUnder(Filter::sensitive()), QStringList{"secret.png"});
    EXPECT_EQ(visibleUnder(Filter::tag("bills")), QStringList{"tagged.png"});
    // Only the "project:Alpha" tag counts; bare.png's plain "Alpha" tag does not.
    EXPECT_EQ(visibleUnder(Filter::project("Alpha")), QStringList{"tagged.png"});
    // Here the saved filter shows all nine shots.
    EXPECT_EQ(visibleUnder(Filter::saved("anything")).size(), 9);
    EXPECT_EQ(visibleUnder(Filter::content("app:mail", "Mail")), (QStringList{"mail1.png", "mail2.png"}));
    // Matched by key alone: another title selects the same shots.
    EXPECT_EQ(visibleUnder(Filter::content("app:mail", "Post")), (QStringList{"mail1.png", "mail2.png"}));
    EXPECT_EQ(visibleUnder(Filter::stack("stack:app:mail", "Mail")), (QStringList{"mail1.png", "mail2.png"}));
    EXPECT_EQ(visibleUnder(Filter::stack("stack:app:gone", "Gone")), QStringList());
    EXPECT_EQ(visibleUnder(Filter::smart(SmartCollection::code)), QStringList{"code.png"});
}

TEST_F(FilterMembershipTest, WeekBoundaryIsStrict)
{
    // 604800 seconds is 7 × 86400: a shot exactly a week old is already outside.
    add({.name = "exactly.png", .date = noon - 604800});
    add({.name = "second-later.png", .date = noon - 604799});
    store->reload();
    EXPECT_EQ(visibleUnder(Filter::week()), QStringList{"second-later.png"});
    // A second later the newer one is a week old too; the kept list notices.
    env.now += 1;
    // Only the clock moved, with no reload, yet visible recomputes against the new time.
    EXPECT_EQ(visibleUnder(Filter::week()), QStringList());
}

TEST_F(FilterMembershipTest, TodayFollowsTheClockAcrossMidnight)
{
    // 11 hours after noon is 23:00 on the same day; 13 hours after is 01:00 the next day.
    add({.name = "late.png", .date = noon + 11 * 3600});
    store->reload();
    store->setFilter(Filter::today());
    EXPECT_EQ(store->visible().size(), 1);
    env.now = noon + 13 * 3600; // past midnight
    EXPECT_TRUE(store->visible().isEmpty());
}

TEST_F(FilterMembershipTest, SimilarShots)
{
    add({.name = "ref.png", .phash = 0x0F});
    // 0x3FF has 10 bits set and 0x7FF has 11, so 10 differing bits still count as similar and 11
    // do not. unhashed.png never matches.
    add({.name = "near.png", .phash = 0x0F ^ 0x3FF});           // 10 bits apart
    add({.name = "far.png", .phash = 0x0F ^ 0x7FF});            // 11 bits apart
    add({.name = "unhashed.png"});
    add({.name = "pending-ref.png"});
    store->reload();
    EXPECT_EQ(visibleUnder(Filter::similar(ids["ref.png"])), (QStringList{"near.png", "ref.png"}));
    // A reference without a hash shows itself alone.
    EXPECT_EQ(visibleUnder(Filter::similar(ids["pending-ref.png"])), QStringList{"pending-ref.png"});
    // A reference that left the catalogue shows nothing.
    const qint64 ref = ids["ref.png"];
    // After removal and a reload the reference id no longer exists, so the filter has nothing to
    // compare against.
    store->database().remove(ref, false);
    store->reload();
    EXPECT_EQ(visibleUnder(Filter::similar(ref)), QStringList());
}
