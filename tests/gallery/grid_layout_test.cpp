// The grid's column count against the cells the view really lays out, the
// model's rows and how they follow a reload, and the tile's height.
#include <QMutex>
#include <QScrollBar>
#include <QSemaphore>

#include "gallery/gallery_grid.h"
#include "gallery/gallery_model.h"
#include "gallery/shot_cell.h"
#include "gallery_fixture.h"
#include "support/store_settle.h"

using namespace gallery_testing;

// columns takes a width, a thumbnail size and the previous count. A width too narrow for one tile,
// even 0, gives 1. A NaN, zero or negative size keeps the previous count, 5 or 6 here.
TEST(GridColumns, FromWidthAndThumbnailSize)
{
    struct Case {
        double width, thumbSize;
        int previous, expected;
    };
    const Case cases[] = {
        {1000, 190, 1, 4}, {1000, 270, 1, 3}, {1000, 120, 1, 7}, {100, 190, 5, 1},
        {0, 190, 5, 1},    {1000, qQNaN(), 5, 5}, {1000, 0, 6, 6}, {1000, -14, 6, 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gallery_grid::columns(c.width, c.thumbSize, c.previous), c.expected) << c.width << " " << c.thumbSize;
}

TEST(ShotCell, TileHeights)
{
    // Every pair fits size × 0.66 rounded to the nearest integer, halves up: 75 gives 49.5, so 50;
    // 175 gives 115.5, so 116.
    const std::pair<double, int> cases[] = {{120, 79}, {140, 92}, {190, 125}, {270, 178}, {320, 211}, {75, 50}, {175, 116}};
    for (const auto &[size, height] : cases)
        EXPECT_EQ(shot_cell::tileHeight(size), height) << size;
}

class GridTest : public GalleryTest {};

TEST_F(GridTest, ColumnsEqualTheCellsOfTheFirstRow)
{
    addShots(30);
    store->settings().setGroupByDay(false);
    GalleryModel model(*store);
    GalleryGrid grid(*store, model, loader);
    grid.show();
    for (double thumbSize : {120.0, 190.0, 270.0}) {
        store->settings().setThumbSize(thumbSize);
        // Pairs one pixel apart, such as 499 and 500, probe the widths where the count may step.
        for (int width : {300, 400, 499, 500, 731, 955, 956, 1000, 1037, 1038, 1204, 1205, 1600}) {
            // The scroll bar's width is added so the width left for cells is the value from the
            // list.
            grid.resize(width + grid.verticalScrollBar()->sizeHint().width(), 600);
            settle();
            grid.doItemsLayout();
            // Every row whose cell shares the first cell's top counts as being on the first line.
            const int y = grid.visualRect(model.index(0)).y();
            int onFirstRow = 0;
            for (int row = 0; row < model.rowCount(); ++row)
                onFirstRow += grid.visualRect(model.index(row)).y() == y;
            EXPECT_EQ(onFirstRow, store->gridColumns) << "thumb " << thumbSize << " width " << grid.layoutWidth();
            // The viewport's offset plus the cell's x is the cell's distance from the grid's left
            // edge.
            EXPECT_EQ(grid.viewport()->x() + grid.visualRect(model.index(0)).x(), GalleryGrid::sidePadding);
            if (onFirstRow > 1) {
                // right() is inclusive, hence the -1 when measuring the gap between neighbours.
                EXPECT_EQ(grid.visualRect(model.index(1)).x() - grid.visualRect(model.index(0)).right() - 1, GalleryGrid::spacing);
            }
        }
    }
}

TEST_F(GridTest, DayHeadersOnlyWhenGroupedAndCellsStartTheirRow)
{
    // Two days, three shots each.
    addShots(6, [](int i, Spec &spec) { spec.date = noon - 86400.0 * (i / 3) - 60.0 * i; });
    GalleryModel model(*store);
    GalleryGrid grid(*store, model, loader);
    grid.resize(1000, 700);
    grid.show();
    settle();
    grid.doItemsLayout();
    ASSERT_EQ(model.rowCount(), 8);
    EXPECT_TRUE(model.isHeader(0));
    EXPECT_TRUE(model.isHeader(4));
    EXPECT_EQ(model.titleAt(0), QStringLiteral("Today"));
    // The first cell after the second header opens a row of its own.
    const QRect header = grid.visualRect(model.index(4));
    const QRect cell = grid.visualRect(model.index(5));
    EXPECT_GT(cell.top(), header.bottom());
    EXPECT_EQ(grid.viewport()->x() + cell.x(), GalleryGrid::sidePadding);

    store->settings().setGroupByDay(false);
    settle();
    EXPECT_EQ(model.rowCount(), 6);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_FALSE(model.isHeader(row));
}

TEST_F(GridTest, ReloadReportsTheRowsThatCameAndWentNeverAReset)
{
    store->settings().setGroupByDay(false);
    const QList<qint64> ids = addShots(5);
    GalleryModel model(*store);
    int resets = 0, inserted = 0, removed = 0, changed = 0;
    // The counters add up every row each signal reports, so a single signal covering extra rows
    // would be caught.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int a, int b) { inserted += b - a + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int a, int b) { removed += b - a + 1; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &a, const QModelIndex &b) { changed += b.row() - a.row() + 1; });

    // A new shot arrives (newest first: at the top).
    insert(store->database(), home.library(), Spec{QStringLiteral("new.png"), noon});
    store->reload();
    settle();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.shotAt(0)->name, QStringLiteral("new.png"));

    // One shot changes (favourite): one row reported changed.
    store->database().setFavorite(ids[2], true);
    store->reload();
    settle();
    // Only the favourite's row is reported changed, not the whole list.
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(model.shotAt(model.rowOf(ids[2]))->favorite);

    // One leaves the catalogue.
    store->forget({shotWithID(*store, ids[1])});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    settle();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(model.rowOf(ids[1]), -1);
    EXPECT_EQ(model.rowCount(), 5);
    // Insert, change and removal all came as row signals, never as a reset.
    EXPECT_EQ(resets, 0);
}

TEST_F(GridTest, SearchesMoveRowsAsTheViewsAreTold)
{
    // Three days of shots; each search keeps, drops or brings back whole days.
    const char *texts[] = {"invoice alpha", "invoice beta", "memo alpha", "memo", "invoice", "receipt beta"};
    // Day i % 3 with text i % 6 gives today "invoice alpha" and "memo", the day before "invoice
    // beta" and "invoice", and two days back "memo alpha" and "receipt beta".
    addShots(18, [&](int i, Spec &spec) {
        spec.date = noon - 86400.0 * (i % 3) - 60.0 * i;
        spec.ocr = QString::fromLatin1(texts[i % 6]);
    });
    GalleryModel model(*store);
    // What a view would hold: "#title" for a header, the shot's id otherwise,
    // changed only as the model's signals say.
    const auto rowName = [&](int row) {
        return model.isHeader(row) ? QStringLiteral("#") + model.titleAt(row) : QString::number(model.shotAt(row)->id);
    };
    QStringList mirror;
    for (int row = 0; row < model.rowCount(); ++row)
        mirror.append(rowName(row));
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
        // The mirror changes only as the removal and insertion signals say; an insert reads the
        // model's new row, which is already in place when rowsInserted fires.
        mirror.remove(first, last - first + 1);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            mirror.insert(row, rowName(row));
    });
    // A query that matches nothing and the empty query test emptying the list and bringing every
    // day back.
    for (const char *query : {"invoice", "invoice a", "memo", "zebra", "alpha", "", "beta", "receipt", ""}) {
        store->setQuery(QString::fromLatin1(query));
        store->runSearch();
        settle();
        QStringList expected;
        for (const ShotSection &section : store->sections()) {
            if (!section.title.isEmpty())
                expected.append(QStringLiteral("#") + section.title);
            for (const Shot &shot : section.shots)
                expected.append(QString::number(shot.id));
        }
        QStringList now;
        for (int row = 0; row < model.rowCount(); ++row)
            now.append(rowName(row));
        EXPECT_EQ(now, expected) << query;
        // A model matching the sections is not enough; the mirror proves the signals alone rebuild
        // the same rows.
        EXPECT_EQ(mirror, expected) << query;
    }
    EXPECT_EQ(resets, 0);
}

TEST_F(GridTest, AsksForTheScreenAheadOfTheScrollAfterTheScreenItself)
{
    store->settings().setGroupByDay(false);
    addShots(300);
    QMutex mutex;
    QStringList decoded;
    QSemaphore gate;
    // Each decode blocks on the gate until it is released. On the loader's single thread, decoded
    // then lists paths in the order they were asked for. The mutex guards the list the pool thread
    // appends to.
    ThumbLoader recording(cache, [&](const QString &path, bool) {
        gate.acquire();
        QMutexLocker lock(&mutex);
        decoded.append(path);
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }, 1);
    GalleryModel model(*store);
    GalleryGrid grid(*store, model, recording);
    grid.resize(900, 600);
    grid.show();
    settle();
    const auto pathsIn = [&](const QRect &area) {
        QSet<QString> paths;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (grid.visualRect(model.index(row)).intersects(area))
                paths.insert(model.shotAt(row)->path);
        }
        return paths;
    };
    const auto decodeWithin = [&](const QRect &ahead) {
        const QRect screen = grid.viewport()->rect();
        // next is the area ahead minus what is already on screen, so each path is counted once.
        const QSet<QString> shown = pathsIn(screen), next = pathsIn(ahead) - shown;
        {
            QMutexLocker lock(&mutex);
            decoded.clear();
        }
        grid.requestVisibleThumbnails();
        // Far more permits than the decodes asked for, so no decode stays blocked.
        gate.release(1000);
        while (recording.pending() > 0)
            settle();
        ASSERT_EQ(decoded.size(), shown.size() + next.size());
        // The first decodes must be the cells on screen, and the rest those ahead.
        EXPECT_EQ(QSet<QString>(decoded.cbegin(), decoded.cbegin() + shown.size()), shown);
        EXPECT_EQ(QSet<QString>(decoded.cbegin() + shown.size(), decoded.cend()), next);
        EXPECT_FALSE(next.isEmpty());
    };
    const QRect screen = grid.viewport()->rect();
    // Down from the top: the screen below comes next.
    decodeWithin(screen.translated(0, screen.height()));
    // An ASSERT inside the lambda only returns from the lambda, so the test checks for a fatal
    // failure itself.
    if (HasFatalFailure())
        return;
    // Far down, then a little up: the screen above.
    QScrollBar *bar = grid.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // A jump to the middle, then 40 pixels up, makes the last scroll upward, so the screen above
    // is expected next.
    bar->setValue(bar->value() - 40);
    decodeWithin(screen.translated(0, -screen.height()));
}

TEST_F(GridTest, KeptCellsArePaintedAgainWhenWhatTheyShowChanges)
{
    store->settings().setGroupByDay(false);
    const QList<qint64> ids = addShots(4, [](int i, Spec &spec) {
        spec.ocr = QStringLiteral("invoice total %1").arg(i);
        if (i == 3)
            spec.sensitive = {QStringLiteral("password")};
    });
    // A pattern, which a quick scale and a smooth one draw differently.
    ThumbLoader checkered(cache, [](const QString &, bool) {
        QImage image(64, 40, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, (x + y) % 2 ? 0xffffff : 0x203040);
        }
        return image;
    }, 1);
    GalleryModel model(*store);
    GalleryGrid grid(*store, model, checkered);
    grid.resize(900, 600);
    grid.show();
    settle();
    const auto decodeOnScreen = [&] {
        grid.requestVisibleThumbnails();
        while (checkered.pending() > 0)
            settle();
        settle();
    };
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"thumbnails arrive while scrolling, then the view rests",
         [&] {
             // Thumbnails decoded and painted while scrolling; after scrolling stops, the next
             // paint must draw them as a view at rest would.
             grid.delegate().setScrolling(true);
             decodeOnScreen();
             grid.viewport()->grab();
             grid.delegate().setScrolling(false);
         }},
        {"selection", [&] { store->setSelection({ids[1]}); }},
        {"selection moved", [&] { store->setSelection({ids[0], ids[3]}); }},
        {"selection cleared", [&] { store->setSelection({}); }},
        {"favourite", [&] {
             store->database().setFavorite(ids[2], true);
             store->reload();
         }},
        {"search", [&] {
             store->setQuery(QStringLiteral("invoice"));
             store->runSearch();
         }},
        {"protection off", [&] { store->settings().setProtectSensitive(false); }},
        {"another thumbnail", [&] {
             cache.remove(shotWithID(*store, ids[0]).path);
             decodeOnScreen();
         }},
    };
    for (const Step &step : steps) {
        // What the grid keeps from this paint must not show in the next.
        grid.viewport()->grab();
        step.change();
        settle();
        // A new grid on the same model paints everything from scratch; the old one's image must
        // match it exactly.
        GalleryGrid fresh(*store, model, checkered);
        fresh.resize(grid.size());
        fresh.show();
        settle();
        EXPECT_EQ(grid.viewport()->grab().toImage(), fresh.viewport()->grab().toImage()) << step.what;
    }
}

TEST_F(GridTest, EveryRowIsFoundWhereItIsPaintedAndAReloadKeepsTheScrollPosition)
{
    // Three days of 7, 1 and 12 shots.
    addShots(20, [](int i, Spec &spec) { spec.date = noon - 86400.0 * (i < 7 ? 0 : i < 8 ? 1 : 2) - 60.0 * i; });
    GalleryModel model(*store);
    GalleryGrid grid(*store, model, loader);
    grid.show();
    for (int width : {420, 731, 1205}) {
        grid.resize(width, 300);
        settle();
        for (int row = 0; row < model.rowCount(); ++row) {
            // After scrollTo the whole cell must lie inside the viewport, and every corner must
            // map back to its row.
            grid.scrollTo(model.index(row));
            const QRect rect = grid.visualRect(model.index(row));
            EXPECT_TRUE(grid.viewport()->rect().contains(rect)) << "row " << row << " width " << width;
            EXPECT_EQ(grid.indexAt(rect.center()).row(), row) << "row " << row << " width " << width;
            EXPECT_EQ(grid.indexAt(rect.topLeft()).row(), row);
            EXPECT_EQ(grid.indexAt(rect.bottomRight()).row(), row);
            // The gaps around a row belong to no row.
            EXPECT_FALSE(grid.indexAt(rect.topRight() + QPoint(1, 0)).isValid());
            EXPECT_FALSE(grid.indexAt(rect.bottomLeft() + QPoint(0, 1)).isValid());
            // The next place on the line holds the next row, or nothing.
            const QPoint next = rect.topRight() + QPoint(GalleryGrid::spacing + 1, 0);
            const QModelIndex there = grid.indexAt(next);
            EXPECT_EQ(there.isValid(), row + 1 < model.rowCount() && grid.visualRect(model.index(row + 1)).contains(next));
        }
    }
    QScrollBar *bar = grid.verticalScrollBar();
    // The position is read back, as the scroll bar may adjust the value it was given.
    bar->setValue(bar->maximum() / 2);
    const int value = bar->value();
    const int rows = model.rowCount();
    // Dated noon, the new shot is the newest of all; after the reload the scroll bar's value must
    // be unchanged.
    insert(store->database(), home.library(), Spec{QStringLiteral("new.png"), noon});
    store->reload();
    settle();
    EXPECT_EQ(model.rowCount(), rows + 1);
    EXPECT_EQ(bar->value(), value);
}
