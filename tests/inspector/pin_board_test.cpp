// Pinned windows: their sizes and places, one window per shot, freed when
// unpinned, the fade and Escape, and the re-lock of sensitive pins.
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/shot.h"
#include "inspector/pin_board.h"
#include "support/event_wait.h"

using testing_support::waitFor;

namespace {

class PinBoardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PinBoard board;
    QList<QUrl> opened;

    void SetUp() override
    {
        board.translucency = [] { return false; };
        board.openFile = [this](const QUrl &url) { opened.append(url); };
    }

    Shot shot(qint64 id, QSize size = QSize(300, 200), QStringList sensitive = {})
    {
        Shot s;
        s.id = id;
        s.name = QStringLiteral("pin%1.png").arg(id);
        s.path = dir.filePath(s.name);
        s.sensitive = sensitive;
        if (size.isValid()) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            image.save(s.path);
        }
        return s;
    }

    // Pins and waits for the decode to end.
    void pinAndSettle(const Shot &s)
    {
        board.pin(s);
        ASSERT_TRUE(waitFor([&] { return !board.isLoading(s.id); }));
    }
};

} // namespace

TEST(PinGeometry, WindowSizesFitLargeImagesAndKeepAMinimum)
{
    struct Case {
        QSizeF image;
        QSizeF window;
    };
    const Case cases[] = {
        {{1600, 1000}, {460, 287.5}}, {{300, 50}, {300, 120}}, {{100, 100}, {160, 120}},
        {{460, 460}, {460, 460}},     {{0, 0}, {160, 120}},    {{1000, 5000}, {160, 460}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PinBoard::windowSize(c.image), c.window) << c.image.width() << "x" << c.image.height();
}

TEST(PinGeometry, CascadeFromTheTopRightStaysInsideTheAvailableArea)
{
    const QRect area(0, 30, 1920, 1050);
    const QSize size(460, 288);
    EXPECT_EQ(PinBoard::placement(area, size, 0), QPoint(1920 - 460 - 40, 70));
    EXPECT_EQ(PinBoard::placement(area, size, 3), QPoint(1920 - 460 - 40 - 78, 70 + 78));
    // Far down the cascade the window is held at the area's edges.
    const QPoint far = PinBoard::placement(area, size, 60);
    EXPECT_GE(far.x(), area.left());
    EXPECT_LE(far.y() + size.height(), area.bottom() + 1);
    // A second screen to the right.
    EXPECT_EQ(PinBoard::placement(QRect(1920, 0, 1280, 1024), QSize(160, 120), 0), QPoint(1920 + 1280 - 160 - 40, 40));
}

TEST_F(PinBoardTest, PinningTwiceMakesOneWindowAlsoWhileLoading)
{
    const Shot s = shot(1);
    board.pin(s);
    board.pin(s);
    ASSERT_TRUE(waitFor([&] { return !board.isLoading(1); }));
    EXPECT_EQ(board.count(), 1);
    board.pin(s);
    EXPECT_EQ(board.count(), 1);
    EXPECT_FALSE(board.isLoading(1));
    PinnedWindow *window = board.window(1);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(300, 200));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_EQ(window->parentWidget(), nullptr);
}

TEST_F(PinBoardTest, AMissingFileShowsNothing)
{
    const Shot s = shot(2, QSize());
    pinAndSettle(s);
    EXPECT_FALSE(board.isPinned(2));
    EXPECT_EQ(board.count(), 0);
}

TEST_F(PinBoardTest, UnpinFreesTheWindowAndTheNextPinUsesTheCount)
{
    pinAndSettle(shot(1));
    pinAndSettle(shot(2));
    pinAndSettle(shot(3));
    QPointer<PinnedWindow> second = board.window(2);
    board.unpin(2);
    EXPECT_FALSE(board.isPinned(2));
    ASSERT_TRUE(waitFor([&] { return second.isNull(); })) << "an unpinned window is freed";
    pinAndSettle(shot(4));
    const QPoint first = board.window(1)->pos();
    // n = 2 after one of three went: the spot of the third window.
    EXPECT_EQ(board.window(4)->pos(), board.window(3)->pos());
    EXPECT_NE(board.window(4)->pos(), first);

    QPointer<PinnedWindow> any = board.window(1);
    board.unpinAll();
    EXPECT_EQ(board.count(), 0);
    ASSERT_TRUE(waitFor([&] { return any.isNull(); }));
}

TEST_F(PinBoardTest, UnpinWhileLoadingShowsNothingLater)
{
    const Shot s = shot(5, QSize(2000, 1500));
    int decoded = 0;
    QObject::connect(&board, &PinBoard::settled, [&](qint64 id) { decoded += id == 5; });
    board.pin(s);
    board.unpin(5);
    ASSERT_TRUE(waitFor([&] { return decoded == 1; }));
    EXPECT_EQ(board.count(), 0);
    board.pin(s);
    board.unpinAll();
    ASSERT_TRUE(waitFor([&] { return decoded == 2; }));
    EXPECT_EQ(board.count(), 0);
}

TEST_F(PinBoardTest, FadeEscapeUnpinAndOpen)
{
    pinAndSettle(shot(1));
    PinnedWindow *window = board.window(1);
    EXPECT_DOUBLE_EQ(window->opacity(), 1.0);
    EXPECT_EQ(window->fadeSymbol(), "circle.lefthalf.filled");
    window->fadeButton()->click();
    EXPECT_DOUBLE_EQ(window->opacity(), 0.55);
    EXPECT_EQ(window->fadeSymbol(), "circle.fill");
    window->fadeButton()->click();
    EXPECT_DOUBLE_EQ(window->opacity(), 1.0);

    window->openButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.constFirst().toLocalFile(), dir.filePath("pin1.png"));

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(board.isPinned(1));
}

TEST_F(PinBoardTest, TheRelockUnpinsShotsThatWereSensitiveWhenPinnedAlsoWhileLoading)
{
    pinAndSettle(shot(1, QSize(300, 200), {"Password"}));
    pinAndSettle(shot(2));
    bool thirdDecoded = false;
    QObject::connect(&board, &PinBoard::settled, [&](qint64 id) { thirdDecoded |= id == 3; });
    board.pin(shot(3, QSize(1800, 1200), {"API key"}));
    board.unpinSensitive();
    EXPECT_FALSE(board.isPinned(1));
    EXPECT_TRUE(board.isPinned(2));
    EXPECT_FALSE(board.isLoading(3));
    ASSERT_TRUE(waitFor([&] { return thirdDecoded; }));
    EXPECT_FALSE(board.isPinned(3));
}
