// The cell's click rules over the gallery's order, the search excerpt's bold
// runs and the detail line.
#include <QMenu>

#include "gallery/shot_cell.h"
#include "gallery/shot_menu.h"
#include "gallery_fixture.h"

using namespace gallery_testing;
using TextRun = shot_cell::Run;

TEST(Highlighted, RunsOfAnExcerpt)
{
    const QChar open(0x0002), close(0x0003);
    struct Case {
        QString snippet;
        QList<TextRun> runs;
    };
    const Case cases[] = {
        {QString("a") + open + "b" + close + "c", {{"a", false}, {"b", true}, {"c", false}}},
        {"x\ny", {{"x y", false}}},
        // Indents and line breaks of recognised text: one space between words, none first.
        {"  \n  first line\n\n   second", {{"first line second", false}}},
        {QString("\n ") + open + " hit" + close + "  after", {{"hit", true}, {" after", false}}},
        {QString("a ") + open + " b", {{"a ", false}, {"b", true}}},
        {QString(open) + close, {}},
        {QString("a") + open + "b", {{"a", false}, {"b", true}}},
        // A stray end marker only switches emphasis off.
        {QString("a") + close + "b", {{"a", false}, {"b", false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shot_cell::highlighted(c.snippet), c.runs) << c.snippet.toStdString();
}

class ClickTest : public GalleryTest {
protected:
    QList<qint64> ids;
    void SetUp() override
    {
        GalleryTest::SetUp();
        store->settings().setGroupByDay(false);
        // Eight shots; under the newest-first order position p holds ids[7 - p].
        ids = addShots(8, [](int i, Spec &spec) {
            // Names sort in another order than dates: h, g, ... reversed pairs.
            spec.name = QStringLiteral("%1.png").arg(QChar('a' + (i * 3) % 8));
        });
    }
    qint64 at(int position) const { return store->ordered()[position].id; }
    QSet<qint64> positions(std::initializer_list<int> list) const
    {
        QSet<qint64> result;
        for (int p : list)
            result.insert(at(p));
        return result;
    }
    Shot shotAt(int position) const { return store->ordered()[position]; }
};

TEST_F(ClickTest, SelectionAfterAClick)
{
    struct Case {
        const char *what;
        std::initializer_list<int> before;
        int clicked;
        Qt::KeyboardModifiers modifiers;
        std::initializer_list<int> after;
    };
    const Case cases[] = {
        {"plain click", {1, 2, 3}, 2, Qt::NoModifier, {2}},
        {"ctrl deselects", {1, 2, 3}, 2, Qt::ControlModifier, {1, 3}},
        {"ctrl adds", {1}, 4, Qt::ControlModifier, {1, 4}},
        {"ctrl+shift is ctrl", {1, 2}, 2, Qt::ControlModifier | Qt::ShiftModifier, {1}},
        {"shift forward", {2}, 5, Qt::ShiftModifier, {2, 3, 4, 5}},
        {"shift backward", {2}, 0, Qt::ShiftModifier, {0, 1, 2}},
        // The anchor is the smallest selected id, the oldest shot (position 7),
        // not the first selected in the shown order: the range is 5...7.
        {"shift keeps others", {2, 7}, 5, Qt::ShiftModifier, {2, 5, 6, 7}},
        {"shift with nothing", {}, 3, Qt::ShiftModifier, {3}},
    };
    ASSERT_EQ(at(7), *std::min_element(ids.cbegin(), ids.cend()));
    for (const Case &c : cases) {
        store->setSelection(positions(c.before));
        const QSet<qint64> expected = positions(c.after);
        shot_cell::click(*store, shotAt(c.clicked), c.modifiers);
        EXPECT_EQ(store->selection(), expected) << c.what;
    }
}

TEST_F(ClickTest, ShiftRangeFollowsTheShownOrderAndNeedsAVisibleAnchor)
{
    // Under the name sort the range is what lies between the two cells on screen.
    store->settings().setGallerySort(GallerySort::name);
    settle();
    store->setSelection({at(1)});
    shot_cell::click(*store, shotAt(4), Qt::ShiftModifier);
    EXPECT_EQ(store->selection(), positions({1, 2, 3, 4}));

    // An anchor filtered out of view: nothing happens.
    const qint64 hidden = ids[0];
    store->setSelection({hidden});
    store->setFilter(Filter::favorites());
    store->database().setFavorite(ids[3], true);
    store->database().setFavorite(ids[4], true);
    store->reload();
    settle();
    ASSERT_EQ(store->ordered().size(), 2);
    shot_cell::click(*store, store->ordered()[0], Qt::ShiftModifier);
    EXPECT_EQ(store->selection(), QSet<qint64>{hidden});
}

TEST_F(ClickTest, MenuTargets)
{
    struct Case {
        const char *what;
        std::initializer_list<int> selected;
        int clicked;
        std::initializer_list<int> targets;
    };
    const Case cases[] = {
        {"outside a selection of three", {1, 2, 3}, 5, {5}},
        {"inside a selection of three", {1, 2, 3}, 2, {1, 2, 3}},
        {"the one selected", {4}, 4, {4}},
    };
    for (const Case &c : cases) {
        store->setSelection(positions(c.selected));
        QList<qint64> expected;
        for (int p : c.targets)
            expected.append(at(p));
        EXPECT_EQ(idsOf(shot_menu::targets(*store, shotAt(c.clicked))), expected) << c.what;
    }
}

TEST_F(ClickTest, PinToScreenPinsTheClickedShotAfterTheGate)
{
    using Outcome = OwnerAuthenticator::Outcome;
    const qint64 secret = insert(store->database(), home.library(),
                                 {.name = "secret.png", .date = noon, .ocr = "key", .sensitive = {"apiKey"}});
    store->reload();
    settle();
    const Shot secretShot = shotWithID(*store, secret);
    const auto pin = [&](const Shot &shot) {
        QMenu menu;
        shot_menu::populate(menu, *store, shot, ShotActions());
        for (QAction *action : menu.actions()) {
            if (action->text() == QLatin1String("Pin to Screen"))
                action->trigger();
        }
        settle();
    };
    // Inside a selection of three the command still pins the clicked shot alone.
    store->setSelection(positions({1, 2, 3}));
    pin(shotAt(2));
    EXPECT_EQ(env.pins->pinned, QList<qint64>{at(2)});
    EXPECT_EQ(env.authenticator->requests, 0);

    struct Case {
        Outcome outcome;
        QList<qint64> pinned;
    };
    for (const Case &c : {Case{Outcome::denied, {}}, Case{Outcome::granted, {secret}}}) {
        env.pins->pinned.clear();
        store->lockSensitive();
        settle();
        const int asked = env.authenticator->requests;
        pin(secretShot);
        EXPECT_EQ(env.authenticator->requests, asked + 1);
        EXPECT_TRUE(env.pins->pinned.isEmpty());
        env.authenticator->answer(c.outcome);
        settle();
        EXPECT_EQ(env.pins->pinned, c.pinned);
    }
}

TEST_F(ClickTest, DetailLabel)
{
    Shot shot = shotAt(0);
    EXPECT_EQ(shot_cell::detailLabel(shot, true), QStringLiteral("Locked"));
    // No application known: the time alone.
    EXPECT_EQ(shot_cell::detailLabel(shot, false), QStringLiteral("11:00\u202FAM"));
}
