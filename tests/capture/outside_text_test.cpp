// Names, recognised text and payloads as the tray rows, quick find and the
// capture shelf show them: never as markup, and with no raw control character.
#include <QLabel>

#include "capture/capture_shelf.h"
#include "capture/elided_label.h"
#include "capture/menu_bar_row.h"
#include "capture/quick_find_panel.h"
#include "store/store_actions_fixture.h"

using namespace store_testing;

namespace {

const QString markup = QStringLiteral("<img src=\"/tmp/lumbrix-missing.png\"> <b>total</b> 42");

Shot hostileShot()
{
    Shot shot;
    shot.id = 9;
    shot.name = markup + QStringLiteral(" line\nfeed\x1b[2J.png");
    shot.path = "/nowhere/" + shot.name;
    shot.date = noon;
    shot.ocr = markup + QStringLiteral("\nsecond line");
    shot.ocrDone = true;
    return shot;
}

bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Every label below `root`: plain text wherever it shows outside text, no raw
// control character, and tooltips that do not pass the markup through.
void expectShownAsText(QWidget *root)
{
    int seen = 0;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<ElidedLabel *>(label);
        const QString text = elided ? elided->fullText() : label->text();
        if (text.contains(QLatin1String("<img")) || text.contains(QLatin1String("<b>"))) {
            ++seen;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
        }
        EXPECT_FALSE(hasControl(text)) << text.toStdString();
        EXPECT_FALSE(label->toolTip().contains(QLatin1String("<img"))) << label->toolTip().toStdString();
    }
    EXPECT_GT(seen, 0) << "the view shows the name or the text";
}

} // namespace

class OutsideTextTest : public ActionsTest {
protected:
    std::unique_ptr<Store> store = makeActionStore();
};

TEST_F(OutsideTextTest, RowsAndTheShelfShowNamesAndTextAsText)
{
    const Shot shot = hostileShot();
    store->setShots({shot});

    MenuBarRow row(*store, shot);
    {
        SCOPED_TRACE("tray row");
        expectShownAsText(&row);
    }
    QuickFindRow found(*store, shot);
    {
        // The row paints its texts (never as markup): they are whole, without
        // a raw control character.
        SCOPED_TRACE("quick find row");
        EXPECT_TRUE(found.title().contains(QLatin1String("<b>total</b>"))) << found.title().toStdString();
        EXPECT_TRUE(found.subtitle().contains(QLatin1String("<img"))) << found.subtitle().toStdString();
        for (const QString &text : {found.title(), found.subtitle()})
            EXPECT_FALSE(hasControl(text)) << text.toStdString();
    }
    CaptureShelf shelf;
    shelf.show(*store, shot);
    {
        SCOPED_TRACE("shelf");
        expectShownAsText(shelf.view());
    }
}
