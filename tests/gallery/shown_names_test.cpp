// A file name with a line feed or an escape is drawn with visible stand-ins in
// the grid's cells and in the paged layout's filmstrip: the picture is that of
// the name with the stand-ins typed in.
#include <QThread>

#include "core/database.h"
#include "core/shown_text.h"
#include "gallery/gallery_grid.h"
#include "gallery/gallery_view.h"
#include "gallery/paged_view.h"
#include "gallery_fixture.h"
#include "support/event_wait.h"

using namespace gallery_testing;

class ShownNamesTest : public GalleryTest {
protected:
    // What the layout's list of shots looks like with the one shot named `name`.
    QImage drawnWithName(qint64 id, const QString &name, GalleryLayout layout)
    {
        store->database().setPath(id, home.library() + "/" + name, false);
        store->reload();
        GalleryView view(*store, nullptr, &loader);
        view.resize(700, 500);
        view.show();
        // Both pictures once the thumbnail is in and the view has come to rest.
        testing_support::waitFor([&] {
            settle();
            return loader.cache().contains(home.library() + "/" + name) && loader.pending() == 0;
        }, 5000);
        for (int i = 0; i < 30; ++i) {
            settle();
            QThread::msleep(10);
        }
        if (layout == GalleryLayout::grid)
            return view.grid().grab().toImage();
        const QAbstractItemModel *film = view.paged().filmstrip().model();
        EXPECT_EQ(film->data(film->index(0, 0)).toString(), shown_text::visible(name));
        return view.paged().filmstrip().grab().toImage();
    }
};

TEST_F(ShownNamesTest, ControlCharactersInNamesAreDrawnVisibly)
{
    const QString raw = QStringLiteral("line\nfeed\x1b[2J\r.png");
    for (const GalleryLayout layout : gallery_layout::allCases) {
        SCOPED_TRACE(gallery_layout::rawValue(layout).toStdString());
        store->settings().setGalleryLayout(layout);
        const qint64 id = addShots(1).constFirst();
        store->setSelection({id});
        const QImage typed = drawnWithName(id, shown_text::visible(raw), layout);
        const QImage control = drawnWithName(id, raw, layout);
        EXPECT_FALSE(typed.isNull());
        EXPECT_EQ(typed, control);
        store->forget(store->shots());
    }
}
