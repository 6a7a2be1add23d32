// The gallery's presentations, its keys and the paged layout's strips kept in
// step with the selection.
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include "core/texts.h"
#include "gallery/gallery_grid.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_view.h"
#include "gallery/paged_view.h"
#include "gallery/preview_cache.h"
#include "gallery_fixture.h"
#include "support/event_wait.h"

using namespace gallery_testing;

namespace {

// Sends only a key press, synchronously, with no release.
void press(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Lets animations run to their end.
void settleAnimations()
{
    // Sixty rounds of event processing and a 10 ms sleep, at least 0.6 seconds in all.
    for (int i = 0; i < 60; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

} // namespace

// Gallery fixture unchanged, named for these tests.
class GalleryViewTest : public GalleryTest {};

TEST_F(GalleryViewTest, PlaceholderTexts)
{
    struct Case {
        QString query;
        QString title, description;
    };
    const Case cases[] = {
        {"", "No Shots", "Screenshots you take will show up here."},
        {"abc", "No Matches", "Nothing matches \u201Cabc\u201D."},
    };
    // Neither shot is a favourite, so the favourites filter shows nothing, and the query alone
    // picks which placeholder text is shown.
    addShots(2);
    store->setFilter(Filter::favorites());
    for (const Case &c : cases) {
        store->setQuery(c.query);
        store->runSearch();
        GalleryView view(*store, nullptr, &loader);
        EXPECT_EQ(view.currentWidget(), &view.placeholder());
        EXPECT_EQ(view.placeholder().title(), c.title);
        EXPECT_EQ(view.placeholder().description(), c.description);
    }
    store->setQuery(QString());
    store->runSearch();
    store->setFilter(Filter::all());
    // With the query cleared and every shot shown again, a new view opens on the grid rather than
    // the placeholder.
    GalleryView view(*store, nullptr, &loader);
    EXPECT_EQ(view.currentWidget(), &view.grid());
}

// The empty state's symbol is drawn in the palette's shade, also after the
// palette changed (the desktop turned dark): never dark on dark.
TEST_F(GalleryViewTest, TheEmptyStateSymbolFollowsThePalette)
{
    EmptyStateView view(QStringLiteral("checkmark.circle"));
    // The test finds the symbol label by its object name and fails at once if it is not there.
    auto *symbol = view.findChild<QLabel *>(QStringLiteral("symbol"));
    ASSERT_TRUE(symbol);
    // The colour of the symbol's most opaque pixel.
    const auto drawn = [&] {
        const QImage image = symbol->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // The colour starts fully transparent, and a strictly greater alpha keeps the first of
        // several equally opaque pixels.
        QRgb most = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > qAlpha(most))
                    most = image.pixel(x, y);
            }
        }
        return QColor::fromRgb(most);
    };
    // Dark, light and a coloured text shade; each channel of the drawn colour must lie within 8 of
    // the palette's.
    for (const QColor text : {QColor(20, 20, 20), QColor(235, 235, 235), QColor(40, 90, 200)}) {
        QPalette palette = view.palette();
        palette.setColor(QPalette::WindowText, text);
        view.setPalette(palette);
        view.show();
        QApplication::processEvents();
        const QColor shade = drawn();
        EXPECT_NEAR(shade.red(), text.red(), 8) << text.name().toStdString();
        EXPECT_NEAR(shade.green(), text.green(), 8) << text.name().toStdString();
        EXPECT_NEAR(shade.blue(), text.blue(), 8) << text.name().toStdString();
    }
}

TEST_F(GalleryViewTest, Keys)
{
    store->settings().setGroupByDay(false);
    addShots(12);
    GalleryView view(*store, nullptr, &loader);
    // The width of 18 + 4 × 204 + 20, 854 pixels, is asserted below to give four columns.
    view.resize(18 + 4 * 204 + 20, 600);
    view.show();
    settle();
    GalleryGrid &grid = view.grid();
    ASSERT_EQ(store->gridColumns, 4);
    // A copy: the store publishes a new list when it reloads.
    const ShotList order = store->ordered();

    // With nothing selected, Delete still reports a move of none.
    press(&grid, Qt::Key_Delete);
    EXPECT_EQ(store->status(), QStringLiteral("Moved 0 to Trash"));

    store->setSelection({order[1].id});
    press(&grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(store->selection(), (QSet<qint64>{order[1].id, order[2].id}));
    store->setSelection({order[1].id});
    // Down moves by the column count: with four columns, the shot at 1 gives way to the one at 5.
    press(&grid, Qt::Key_Down);
    EXPECT_EQ(store->selection(), QSet<qint64>{order[5].id});

    // Return with two selected: nothing opens, and the key goes no further;
    // with one selected, that one opens.
    store->setSelection({order[1].id, order[2].id});
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Marked unaccepted before sending, so isAccepted afterwards shows the grid itself took the
    // key.
    enter.setAccepted(false);
    QApplication::sendEvent(&grid, &enter);
    EXPECT_TRUE(enter.isAccepted());
    settle();
    EXPECT_TRUE(workspace->opened.isEmpty());
    store->setSelection({order[2].id});
    press(&grid, Qt::Key_Return);
    settle();
    EXPECT_EQ(workspace->opened, QList<QUrl>{QUrl::fromLocalFile(order[2].path)});

    // In the paged layout Down moves by one shot.
    store->settings().setGalleryLayout(GalleryLayout::gallery);
    settle();
    ASSERT_EQ(view.currentWidget(), &view.paged());
    // The paged layout sets the column count to 1, which is why Down there moves from 1 to 2.
    EXPECT_EQ(store->gridColumns, 1);
    store->setSelection({order[1].id});
    press(&view.paged(), Qt::Key_Down);
    EXPECT_EQ(store->selection(), QSet<qint64>{order[2].id});
}

// Fifty ungrouped shots, with a preview loader whose decoder returns a plain grey image without
// reading any file.
class PagedTest : public GalleryTest {
protected:
    GalleryPreviewCache previewCache;
    PreviewLoader previews{previewCache, [](const QString &) {
                               QImage image(160, 100, QImage::Format_RGB32);
                               image.fill(Qt::gray);
                               return image;
                           }};
    std::unique_ptr<PagedView> paged;

    void SetUp() override
    {
        GalleryTest::SetUp();
        store->settings().setGroupByDay(false);
        addShots(50);
    }
    void open()
    {
        // Each call replaces the previous view, destroying it, so each case starts a fresh entry
        // into the layout.
        paged = std::make_unique<PagedView>(*store, loader, nullptr, &previews);
        paged->resize(900, 600);
        paged->show();
        settle();
    }
    qint64 at(int i) const { return store->ordered()[i].id; }
};

TEST_F(PagedTest, EntryShowsTheOneSelectedElseTheFirstAlone)
{
    struct Case {
        QList<int> selected;
        int shown;
    };
    // One shot selected shows that one. None, or several, shows the first, and the selection is
    // narrowed to it.
    const Case cases[] = {{{20}, 20}, {{}, 0}, {{3, 4, 5}, 0}};
    for (const Case &c : cases) {
        QSet<qint64> selection;
        for (int i : c.selected)
            selection.insert(at(i));
        store->setSelection(selection);
        open();
        EXPECT_EQ(paged->pager().page(), c.shown);
        EXPECT_EQ(paged->filmstrip().centreRow(), c.shown);
        EXPECT_EQ(store->selection(), QSet<qint64>{at(c.shown)});
    }
}

// A page whose file gave no image showed the progress indicator for as long
// as it was shown.
TEST_F(PagedTest, APageWhoseFileCannotBeReadSaysSo)
{
    // A decoder that returns a null image stands for a file that cannot be read.
    PreviewLoader unreadable{previewCache, [](const QString &) { return QImage(); }};
    store->setSelection({at(3)});
    paged = std::make_unique<PagedView>(*store, loader, nullptr, &unreadable);
    paged->resize(900, 600);
    paged->show();
    Pager &pager = paged->pager();
    const int words = QFontMetrics(pager.font()).horizontalAdvance(texts::fileCannotBeRead());
    // The band across the middle of the picture's place, above the name.
    const auto inkWidth = [&] {
        const QImage drawn = pager.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The ground colour is sampled two pixels in from the left at mid-height. Rows from a
        // quarter of the height to 20 below the middle are scanned for the outermost pixels of any
        // other colour; with none the width is 0.
        const QRgb ground = drawn.pixel(2, drawn.height() / 2);
        int left = drawn.width();
        int right = -1;
        for (int y = drawn.height() / 4; y < drawn.height() / 2 + 20; ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) != ground) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right < left ? 0 : right - left + 1;
    };
    // Waits up to three seconds for ink at least 80% as wide as the words, which allows for the
    // font's side bearings.
    EXPECT_TRUE(testing_support::waitFor([&] { return inkWidth() >= words * 8 / 10; }, 3000))
        << inkWidth() << " px drawn, the words take " << words;
    // The view is a fixture member and would outlive this local loader it was given, so it is
    // destroyed here first.
    paged.reset();
}

TEST_F(PagedTest, AClickedFilmstripItemIsCentredAndTheJumpSelectsOnlyWhereItLands)
{
    store->setSelection({at(20)});
    open();
    Filmstrip &strip = paged->filmstrip();
    // Centres are in the viewport's coordinates, and so is middle.
    const auto centreOf = [&](int row) { return strip.visualRect(strip.model()->index(row, 0)).center().x(); };
    const int middle = strip.viewport()->width() / 2;
    ASSERT_NEAR(centreOf(20), middle, 2);
    SignalCount changes(store.get(), &Store::selectionChanged);
    QList<QSet<qint64>> seen;
    // seen records the selection at each change, so intermediate selections during the animation
    // would show up.
    QObject::connect(store.get(), &Store::selectionChanged, [&] { seen.append(store->selection()); });

    // An item near the right edge: the strip moves with the spring until it is at the centre.
    int clicked = 20;
    // Walks right from the centred item while the next item's centre is still more than 40 pixels
    // inside the right edge. The chosen item is far enough out that the strip must travel.
    while (centreOf(clicked + 1) < strip.viewport()->width() - 40)
        ++clicked;
    ASSERT_GE(clicked, 23);
    const QPoint point(centreOf(clicked), strip.viewport()->height() / 2);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(point), QPointF(strip.viewport()->mapToGlobal(point)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    const int before = strip.horizontalScrollBar()->value();
    QApplication::sendEvent(strip.viewport(), &click);
    QApplication::processEvents(QEventLoop::AllEvents, 30);
    // After about 30 ms the strip has covered less than the distance to the centre, so it is
    // animating rather than jumping.
    EXPECT_LT(strip.horizontalScrollBar()->value() - before, centreOf(clicked) - middle) << "not a jump";
    settleAnimations();
    EXPECT_NEAR(centreOf(clicked), middle, 2);
    EXPECT_EQ(strip.centreRow(), clicked);
    // Exactly one change, to the clicked item alone: the items passed on the way were never
    // selected.
    EXPECT_EQ(seen, QList<QSet<qint64>>{{at(clicked)}});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(paged->pager().page(), clicked);
}

TEST_F(PagedTest, ResizingNeverChangesTheSelection)
{
    // At the end of the strip, where the item cannot stand at the centre and
    // a narrower or wider strip moves the scroll range under it.
    for (const int selected : {49, 0, 25}) {
        store->setSelection({at(selected)});
        open();
        SignalCount changes(store.get(), &Store::selectionChanged);
        for (const int width : {500, 1400, 700, 1100}) {
            paged->resize(width, 600);
            settle();
            // Each width is held for 300 ms so the strip's animation comes to rest before the next
            // resize.
            testing_support::spin(300); // past the strip's rest
        }
        EXPECT_EQ(changes.count(), 0) << selected;
        EXPECT_EQ(store->selection(), QSet<qint64>{at(selected)}) << selected;
        EXPECT_EQ(paged->filmstrip().centreRow(), selected);
    }
}

TEST_F(PagedTest, ShowingTheWindowAgainKeepsAMultipleSelection)
{
    // Minimised and restored, or hidden and shown: the selection stays.
    open();
    const QSet<qint64> several{at(3), at(4), at(5)};
    store->setSelection(several);
    // Minimising, hiding and showing a top-level view again keep all three selected.
    paged->showMinimized();
    settle();
    paged->showNormal();
    settle();
    EXPECT_EQ(store->selection(), several);
    paged->hide();
    settle();
    paged->show();
    settle();
    EXPECT_EQ(store->selection(), several);

    // Switched to inside a window that stays: the layout appears, with one shot.
    QWidget window;
    window.resize(900, 600);
    // Inside a parent window, hiding and showing the view counts as entering the layout again,
    // which narrows the selection to one shot.
    paged->setParent(&window);
    window.show();
    paged->show();
    settle();
    store->setSelection(several);
    paged->hide();
    settle();
    paged->show();
    settle();
    EXPECT_EQ(store->selection().size(), 1);
    // Taken out of the window before it is destroyed, so the window does not delete the view the
    // unique_ptr still owns.
    paged->setParent(nullptr);
}

// Hidden, the layout does not follow the list; shown again, it shows the list
// of the moment with the selected shot in place.
TEST_F(PagedTest, AListChangedWhileHiddenIsShownWhenItShowsAgain)
{
    open();
    const qint64 selected = at(10);
    store->setSelection({selected});
    settle();
    paged->hide();
    settle();
    // Five shots dated after noon sort ahead of all fifty, so the selected shot moves from 10 to
    // 15.
    addShots(5, [](int i, Spec &spec) {
        spec.name = QStringLiteral("newer %1.png").arg(i);
        spec.date = noon + 60.0 * (i + 1);
    });
    ASSERT_EQ(store->ordered().size(), 55);
    ASSERT_EQ(at(15), selected);
    paged->show();
    settle();
    EXPECT_EQ(paged->filmstrip().model()->rowCount(), 55);
    EXPECT_EQ(paged->pager().page(), 15);
    EXPECT_EQ(paged->filmstrip().centreRow(), 15);
    EXPECT_EQ(store->selection(), QSet<qint64>{selected});
}

TEST_F(PagedTest, ProgramJumpPassesNoShotsAndAWheelStepSelectsTheNext)
{
    open();
    SignalCount changes(store.get(), &Store::selectionChanged);
    // One change for a jump from 0 to 40: the animated strips pass the shots between without
    // selecting any.
    store->setSelection({at(40)});
    settleAnimations();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(paged->pager().page(), 40);
    EXPECT_EQ(paged->filmstrip().centreRow(), 40);

    // One wheel notch down, an angle delta of -120, steps the pager to the next shot.
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&paged->pager(), &wheel);
    settleAnimations();
    EXPECT_EQ(store->selection(), QSet<qint64>{at(41)});
    EXPECT_EQ(paged->filmstrip().centreRow(), 41);
    EXPECT_EQ(changes.count(), 2);

    // Select All moves neither strip.
    store->selectAll();
    settleAnimations();
    EXPECT_EQ(paged->pager().page(), 41);
    EXPECT_EQ(paged->filmstrip().centreRow(), 41);
}
