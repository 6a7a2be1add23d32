/*
 * GUI tests of the EditorView sheet over the gallery fixture's store. Each test opens the sheet on
 * a white 300×200 PNG in a temporary home. Recognition, secret matching and the clipboard are
 * replaced by fakes, and work goes to a thread pool the test owns. Tests click buttons, send keys
 * and mouse events, then poll with waitFor while loading, scaling and saving finish off the main
 * thread. They check the model, the labels, the store's status line and the files written. A
 * second group checks that each tool's icon from the symbols table shows what it draws.
 */
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "broken_image_files.h"
#include "core/texts.h"
#include "gallery/gallery_fixture.h"
#include "inspector/editor_canvas.h"
#include "inspector/editor_model.h"
#include "inspector/editor_view.h"
#include "platform/symbols.h"

namespace {

using namespace gallery_testing;
using Kind = Annotation::Kind;

// Fixture whose services() and shot() build a sheet's inputs; tests may change shotPath before
// calling shot().
class EditorViewTest : public GalleryTest {
protected:
    // The sheet's background work runs here, so a test can limit it to one thread.
    QThreadPool pool;
    // Every text the sheet puts on the clipboard, in order.
    QStringList clipboard;
    QString shotPath;

    void SetUp() override
    {
        GalleryTest::SetUp();
        // The Shots folder under the fixture's temporary home.
        shotPath = home.path("Shots/Screenshot one.png");
        QDir().mkpath(QFileInfo(shotPath).absolutePath());
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(shotPath));
    }

    EditorServices services()
    {
        EditorServices s = EditorServices::real();
        // Two blocks: only the first holds text that sensitiveMatches flags. So Cover Secrets
        // covers one block and Cover All Text covers two.
        s.recognize = [](const QImage &) {
            return QList<TextBlock>{{QStringLiteral("api sk-abc"), QRectF(0.1, 0.1, 0.5, 0.1)},
                                    {QStringLiteral("plain"), QRectF(0.1, 0.3, 0.5, 0.1)}};
        };
        s.sensitiveMatches = [](const QString &text) {
            return text.contains("sk-abc") ? QStringList{QStringLiteral("sk-abc")} : QStringList();
        };
        s.putOnClipboard = [this](const QString &text) { clipboard << text; };
        s.pool = &pool;
        return s;
    }

    Shot shot(QStringList sensitive = {})
    {
        // A non-empty sensitive list is what enables Cover Secrets.
        Shot s;
        s.id = 1;
        s.path = shotPath;
        s.name = QFileInfo(shotPath).fileName();
        s.sensitive = sensitive;
        return s;
    }

    // The status tells a failure: a later action that succeeds takes its
    // place, as after any other failed action.
    void expectAFailureThatGivesWay()
    {
        const QString failure = store->status();
        // A fresh shot with a real file makes the rename succeed, which should clear the failure
        // message.
        const Shot other = *store->database().shot(addShots(1).constFirst());
        ASSERT_TRUE(testing_support::writeFile(other.path, "x"));
        store->rename(other, "renamed");
        EXPECT_TRUE(waitFor([&] { return store->status() != failure; })) << failure.toStdString();
        EXPECT_EQ(store->status(), "");
    }

    static bool waitFor(const std::function<bool()> &done)
    {
        // Polls up to 500 times with 5 ms waits, so about 2.5 s plus event time. It returns the
        // final check so callers can assert on a timeout.
        for (int i = 0; i < 500 && !done(); ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
        return done();
    }

    static QPushButton *button(EditorView &view, const QString &title)
    {
        // Matches the exact button text and returns null when no title matches.
        for (QPushButton *b : view.findChildren<QPushButton *>()) {
            if (b->text() == title)
                return b;
        }
        return nullptr;
    }
};

TEST_F(EditorViewTest, ANewSheetStartsOnTextAndLoadsOnce)
{
    EditorView view(*store, shot(), nullptr, services());
    // The sheet's size is set before it is shown.
    EXPECT_EQ(view.size(), QSize(860, 660));
    EXPECT_EQ(view.findChild<QLabel *>("count")->text(), "0 marks");
    EXPECT_EQ(view.findChild<QLabel *>("hint")->text(), EditorTool::text().hint());
    EXPECT_EQ(view.findChild<QLineEdit *>("labelField")->text(), "Note");
    // Loading starts at construction. Cover All Text waits for recognized blocks and Save Copy
    // waits for a mark.
    EXPECT_TRUE(view.model().isLoading());
    EXPECT_FALSE(button(view, "Save Copy")->isEnabled());
    EXPECT_FALSE(button(view, "Cover All Text")->isEnabled());
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    EXPECT_FALSE(view.model().isLoading());
    EXPECT_EQ(view.model().image().size(), QSize(300, 200));
    EXPECT_EQ(view.model().blocks().size(), 2);
    EXPECT_TRUE(button(view, "Cover All Text")->isEnabled());
    EXPECT_FALSE(button(view, "Cover Secrets")->isEnabled()) << "the shot lists no sensitive kinds";
    EXPECT_FALSE(button(view, "Save Copy")->isEnabled()) << "no marks yet";
}

TEST_F(EditorViewTest, ThePictureIsScaledOnAWorkerAndTheSheetIsBusyUntilItIsPainted)
{
    // One worker, held right after the decode: the scaling waits behind it.
    pool.setMaxThreadCount(1);
    // The semaphore starts with no permits, so the blocking task waits until released.
    QSemaphore gate;
    // Whatever fails, the worker is let go before the pool is waited for.
    const std::shared_ptr<void> letGo(nullptr, [&gate](void *) { gate.release(2); });
    EditorServices s = services();
    s.decode = [this, &gate](const QString &) {
        // decode already runs on the only worker. The queued blocker takes that worker as soon as
        // decode returns, so the scaling queued next cannot start.
        pool.start([&gate] { gate.acquire(); });
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        return image;
    };
    EditorView view(*store, shot(), nullptr, s);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.model().image().isNull(); }));
    EditorCanvas *canvas = view.canvas();
    // A point halfway across the fitted picture, 20 pixels down.
    const QPoint middle = (canvas->origin() + QPointF(canvas->fittedSize().width() / 2, 20)).toPoint();
    EXPECT_TRUE(canvas->isPreparing());
    EXPECT_TRUE(view.findChild<QProgressBar *>()->isVisible());
    // While scaling waits, the canvas shows no red, so the full image was not scaled on the main
    // thread.
    EXPECT_NE(canvas->grab().toImage().pixelColor(middle), QColor(200, 40, 40)) << "not scaled on the main thread";

    // Frees the blocker, letting the scaling run and the busy bar hide.
    gate.release();
    ASSERT_TRUE(waitFor([&] { return !view.model().isLoading() && !canvas->isPreparing(); }));
    EXPECT_FALSE(view.findChild<QProgressBar *>()->isVisible());
    EXPECT_EQ(canvas->grab().toImage().pixelColor(middle), QColor(200, 40, 40));
}

TEST_F(EditorViewTest, ToolButtonsHaveTitlesAndSwatchesFollowTheTool)
{
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    const QList<EditorTool> tools = EditorTool::all();
    QWidget *swatches = view.findChild<QWidget *>("swatches");
    QLineEdit *label = view.findChild<QLineEdit *>("labelField");
    // The ink is chosen before switching tools, to show the choice survives each switch.
    view.model().setColorIndex(2);
    for (const EditorTool &tool : tools) {
        // Buttons are named "tool-text" or "tool-" followed by the mark kind's raw value.
        const QString name = tool.isText() ? "tool-text" : "tool-" + Annotation::rawValue(*tool.mark);
        auto *b = view.findChild<QToolButton *>(name);
        ASSERT_TRUE(b) << name.toStdString();
        EXPECT_EQ(b->toolTip(), tool.title());
        // A button with no icon must at least show its text.
        EXPECT_TRUE(!b->icon().isNull() || b->toolButtonStyle() == Qt::ToolButtonTextOnly) << name.toStdString();
        b->click();
        EXPECT_EQ(view.model().tool(), tool);
        EXPECT_EQ(swatches->isVisible(), tool.showsInks()) << name.toStdString();
        EXPECT_EQ(label->isVisible(), tool.mark == Kind::label);
    }
    EXPECT_EQ(view.model().colorIndex(), 2) << "the ink is kept across tools";
}

TEST_F(EditorViewTest, ReturnInTheLabelFieldDoesNotSave)
{
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    // With a mark present Save Copy is enabled, so Return could reach it as the dialog's default
    // button.
    view.model().addRedaction(QRectF(0.1, 0.1, 0.2, 0.2));
    view.findChild<QToolButton *>("tool-label")->click();
    QLineEdit *label = view.findChild<QLineEdit *>("labelField");
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(view.isSaving());
    EXPECT_TRUE(view.isVisible());
}

TEST_F(EditorViewTest, CoverSecretsNeedsSensitiveKinds)
{
    EditorView view(*store, shot({QStringLiteral("API key")}), nullptr, services());
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    QPushButton *cover = button(view, "Cover Secrets");
    ASSERT_TRUE(cover->isEnabled());
    cover->click();
    ASSERT_EQ(view.model().items().size(), 1);
    // Only the block whose text matches a sensitive pattern is covered, at that block's rect.
    EXPECT_EQ(view.model().items().first().rect(), QRectF(0.1, 0.1, 0.5, 0.1));
    EXPECT_EQ(view.findChild<QLabel *>("count")->text(), "1 mark");
}

TEST_F(EditorViewTest, SavingWritesCataloguesAndClosesWithButtonsHeldMeanwhile)
{
    addShots(1);
    QSemaphore gate;
    EditorServices s = services();
    auto real = s.save;
    // The real save is held at the gate so the test can watch the sheet while the copy is written.
    s.save = [&gate, real](const QImage &image, const QList<Annotation> &items, const QString &path) {
        gate.acquire();
        return real(image, items, path);
    };
    EditorView view(*store, shot(), nullptr, s);
    QSignalSpy finished(&view, &QDialog::finished);
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    // Covers both recognized blocks, giving marks so Save Copy is enabled.
    button(view, "Cover All Text")->click();
    ASSERT_TRUE(button(view, "Save Copy")->isEnabled());
    button(view, "Save Copy")->click();
    EXPECT_TRUE(view.isSaving());
    EXPECT_FALSE(button(view, "Save Copy")->isEnabled());
    EXPECT_FALSE(button(view, "Cancel")->isEnabled());
    // Escape would normally reject the dialog; during a save it is ignored.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.isVisible()) << "Escape waits for the copy";
    // Marks made now do not go into this copy.
    view.model().setTool(EditorTool::markOf(Kind::box));
    view.model().finishDrag({0, 0}, {100, 100}, {300, 200});
    gate.release();
    waitFor([&] { return finished.count() > 0; });
    ASSERT_EQ(finished.count(), 1);
    // The sheet closes with Accepted once the copy is written.
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Accepted));
    // Covering text makes redactions, hence the " redacted" suffix.
    const QString copy = home.path("Shots/Screenshot one redacted.png");
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(store->status(), "Saved Screenshot one redacted.png");
    // The copy joins the library once the import's writes are published.
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(store->shots().cbegin(), store->shots().cend(),
                           [&](const Shot &s) { return s.path == copy; });
    }));
    // The later import completing does not overwrite the save's message.
    EXPECT_EQ(store->status(), "Saved Screenshot one redacted.png") << "the import's end keeps the save's message";
}

TEST_F(EditorViewTest, ASecondSaveGetsTheNextNumberAndReportsIt)
{
    addShots(1);
    // A foreign file already holds the unnumbered " edited" name that a box mark's copy would
    // take.
    ASSERT_TRUE(testing_support::writeFile(home.path("Shots/Screenshot one edited.png"), "someone else's"));
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    view.model().setTool(EditorTool::markOf(Kind::box));
    view.model().finishDrag({0, 0}, {100, 100}, {300, 200});
    view.save();
    waitFor([&] { return !view.isSaving(); });
    EXPECT_EQ(store->status(), "Saved Screenshot one edited 2.png");
}

TEST_F(EditorViewTest, ARenderFailureKeepsTheSheetAndItsMarks)
{
    EditorServices s = services();
    // Every save reports a render failure without writing.
    s.save = [](const QImage &, const QList<Annotation> &, const QString &) {
        return editor_save::Outcome{editor_save::Outcome::Result::renderFailed, QString()};
    };
    EditorView view(*store, shot(), nullptr, s);
    QSignalSpy finished(&view, &QDialog::finished);
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    button(view, "Cover All Text")->click();
    view.save();
    waitFor([&] { return !view.isSaving(); });
    // A render failure keeps the sheet open with both marks and Save Copy enabled again.
    EXPECT_EQ(store->status(), "Could not render the edit");
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(view.model().items().size(), 2);
    EXPECT_TRUE(button(view, "Save Copy")->isEnabled());
    expectAFailureThatGivesWay();
}

TEST_F(EditorViewTest, AWriteFailureClosesTheSheet)
{
    // A regular file where the shot's folder should be: nothing can be written.
    ASSERT_TRUE(testing_support::writeFile(home.path("blocked"), "file"));
    EditorServices s = services();
    // decode is replaced because no image can be read from that path.
    s.decode = [](const QString &) {
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    };
    Shot blocked = shot();
    blocked.path = home.path("blocked/Screenshot.png");
    EditorView view(*store, blocked, nullptr, s);
    QSignalSpy finished(&view, &QDialog::finished);
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    view.model().addRedaction(QRectF(0.1, 0.1, 0.2, 0.2));
    view.save();
    waitFor([&] { return finished.count() > 0; });
    // Unlike a render failure, a write failure closes the sheet.
    EXPECT_EQ(store->status(), "Could not write the copy");
    EXPECT_EQ(finished.count(), 1);
    expectAFailureThatGivesWay();
}

TEST_F(EditorViewTest, ACopyFinishedAfterTheSheetClosedIsStillCatalogued)
{
    addShots(1);
    QSemaphore gate;
    EditorServices s = services();
    auto real = s.save;
    s.save = [&gate, real](const QImage &image, const QList<Annotation> &items, const QString &path) {
        gate.acquire();
        return real(image, items, path);
    };
    // Heap-allocated so the sheet can be deleted while its save is held at the gate.
    auto *view = new EditorView(*store, shot(), nullptr, s);
    view->show();
    waitFor([&] { return !view->model().isLoading(); });
    view->model().addRedaction(QRectF(0.1, 0.1, 0.2, 0.2));
    view->save();
    // A re-lock takes the sheet away while the copy is written.
    delete view;
    gate.release();
    const QString copy = home.path("Shots/Screenshot one redacted.png");
    // The status and the import still arrive after the view is gone, so finishing a save does not
    // need the sheet.
    waitFor([&] { return store->status().startsWith("Saved"); });
    EXPECT_EQ(store->status(), "Saved Screenshot one redacted.png");
    // The copy joins the library once the import's writes are published.
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(store->shots().cbegin(), store->shots().cend(),
                           [&](const Shot &s) { return s.path == copy; });
    }));
}

TEST_F(EditorViewTest, ClickingALineWithTheTextToolCopiesIt)
{
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    EditorCanvas *canvas = view.canvas();
    const QSizeF fitted = canvas->fittedSize();
    // 0.3 × width and 0.35 × height lie inside the "plain" block (x 0.1–0.6, y 0.3–0.4). The text
    // tool is the default tool.
    const QPoint onPlain = (canvas->origin() + QPointF(0.3 * fitted.width(), 0.35 * fitted.height())).toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onPlain);
    EXPECT_EQ(clipboard, QStringList{"plain"});
    // "plain" has 5 characters.
    EXPECT_EQ(view.model().note(), "Copied 5 characters");
    EXPECT_EQ(view.findChild<QLabel *>("note")->text(), "Copied 5 characters");
}

TEST_F(EditorViewTest, OnATerminalOnlyTheLinesAreCoveredAndABlankClickCopiesNothing)
{
    EditorServices s = services();
    // As recognition reads a terminal beside a QR code: blank blocks over the
    // whole dark window and over the code.
    s.recognize = [](const QImage &) {
        // Only the first block has visible characters; the other two hold nothing but spaces.
        return QList<TextBlock>{{QStringLiteral("$ make deploy"), QRectF(0.05, 0.05, 0.4, 0.08)},
                                {QStringLiteral("   "), QRectF(0, 0, 1, 1)},
                                {QStringLiteral(" "), QRectF(0.6, 0.4, 0.3, 0.45)}};
    };
    EditorView view(*store, shot(), nullptr, s);
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    button(view, "Cover All Text")->click();
    // Blocks of only whitespace are not covered.
    ASSERT_EQ(view.model().items().size(), 1);
    EXPECT_EQ(view.model().items().first().rect(), QRectF(0.05, 0.05, 0.4, 0.08));

    EditorCanvas *canvas = view.canvas();
    const QSizeF fitted = canvas->fittedSize();
    const auto at = [&](double x, double y) {
        return (canvas->origin() + QPointF(x * fitted.width(), y * fitted.height())).toPoint();
    };
    // (0.75, 0.6) is inside both blank blocks but outside the text line, so nothing is copied.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.75, 0.6));
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_EQ(view.findChild<QLabel *>("note")->text(), "No text there");
    // (0.2, 0.09) is inside the first block (x 0.05–0.45, y 0.05–0.13). "$ make deploy" has 13
    // characters.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(0.2, 0.09));
    EXPECT_EQ(clipboard, QStringList{"$ make deploy"});
    EXPECT_EQ(view.findChild<QLabel *>("note")->text(), "Copied 13 characters");
}

TEST_F(EditorViewTest, ControlZUndoesAndControlShiftZRedoes)
{
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    view.activateWindow();
    // Shortcuts only reach an active window, so the test waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    waitFor([&] { return !view.model().isLoading(); });
    view.model().addRedaction(QRectF(0.1, 0.1, 0.2, 0.2));
    view.model().addRedaction(QRectF(0.5, 0.5, 0.2, 0.2));
    const QList<Annotation> both = view.model().items();
    const QKeyCombination undo(Qt::ControlModifier, Qt::Key_Z);
    const QKeyCombination redo(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    const auto press = [&](QKeyCombination key) {
        // Keys go to whichever widget has focus, as a real keyboard's would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, key.key(),
                        key.keyboardModifiers());
        QApplication::processEvents();
    };
    press(undo);
    press(undo);
    EXPECT_TRUE(view.model().items().isEmpty());
    EXPECT_EQ(view.findChild<QLabel *>("count")->text(), "0 marks");
    press(redo);
    press(redo);
    EXPECT_EQ(view.model().items(), both);
    // A third redo finds nothing left and changes nothing.
    press(redo);
    EXPECT_EQ(view.model().items(), both) << "nothing more to redo";

    // While the label field is typed in, the keys are the field's.
    view.findChild<QToolButton *>("tool-label")->click();
    QLineEdit *label = view.findChild<QLineEdit *>("labelField");
    label->setFocus();
    QTest::keyClicks(label, "x");
    // With the field focused, Ctrl+Z undoes the typed "x" in the field and the marks stay.
    press(undo);
    EXPECT_EQ(view.model().items(), both);
    EXPECT_EQ(label->text(), "Note");
}

TEST_F(EditorViewTest, DraggingOnTheCanvasMakesAMark)
{
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    waitFor([&] { return !view.model().isLoading(); });
    view.findChild<QToolButton *>("tool-box")->click();
    EditorCanvas *canvas = view.canvas();
    const QPoint from = (canvas->origin() + QPointF(20, 20)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // A one-pixel move stays under the drag threshold.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(1, 1)), canvas->mapToGlobal(QPointF(from + QPoint(1, 1))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    EXPECT_FALSE(view.model().dragStart()) << "under 2 points is not a drag yet";
    const QPoint to = from + QPoint(120, 60);
    // Moves 120 by 60 pixels from the press, far enough to start a drag.
    QMouseEvent far(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(canvas, &far);
    EXPECT_TRUE(view.model().dragStart());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    EXPECT_FALSE(view.model().dragStart());
    ASSERT_EQ(view.model().items().size(), 1);
    EXPECT_EQ(view.model().items().first().kind, Kind::box);
    EXPECT_EQ(view.findChild<QLabel *>("count")->text(), "1 mark");
}

// The canvas of a shot whose file gives no image was a grey area that said
// nothing.
TEST_F(EditorViewTest, AFileThatCannotBeReadIsSaidOnTheCanvas)
{
    // Writes one unreadable file per case; each sheet opens on one of them.
    const std::vector<broken_files::Case> cases = broken_files::writeAll(home.path("Broken"));
    ASSERT_FALSE(cases.empty());
    for (const broken_files::Case &broken : cases) {
        SCOPED_TRACE(broken.what);
        // Set before shot() reads it.
        shotPath = broken.path;
        EditorView view(*store, shot(), nullptr, services());
        view.show();
        ASSERT_TRUE(waitFor([&] { return !view.model().isLoading(); }));
        EXPECT_TRUE(view.model().image().isNull());
        EXPECT_TRUE(view.model().isUnreadable());
        // The words stand in the middle of the canvas, on its grey.
        const QImage drawn = view.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The corner pixel stands for the canvas ground, away from the words.
        const QRgb ground = drawn.pixel(2, 2);
        // Width of the message in the canvas font, the most the words can span.
        const int words = QFontMetrics(view.canvas()->font()).horizontalAdvance(texts::fileCannotBeRead());
        const int middle = drawn.height() / 2;
        int left = drawn.width();
        int right = -1;
        // Scans 25 rows around the middle for pixels that differ from the ground, keeping the
        // leftmost and rightmost.
        for (int y = middle - 12; y <= middle + 12; ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) != ground) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // Four fifths of the text width allows for glyph side bearings and antialiasing.
        EXPECT_GE(right - left + 1, words * 8 / 10) << "the words are drawn";
        EXPECT_NEAR((left + right) / 2.0, drawn.width() / 2.0, 8) << "in the middle";
    }
    // A readable file says nothing of the kind.
    shotPath = home.path("Shots/Screenshot one.png");
    EditorView view(*store, shot(), nullptr, services());
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.model().isLoading(); }));
    EXPECT_FALSE(view.model().isUnreadable());
}

// On screen as in the copy, a thin blur box drawn across a tall one leaves
// their overlap blurred as strongly as the tall box alone blurs it.
TEST_F(EditorViewTest, OverlappingBlursShowTheStrongestBlurThere)
{
    EditorServices s = services();
    s.decode = [](const QString &) {
        // A large black "HQ" on white gives edges a blur visibly changes.
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(260);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("HQ"));
        return image;
    };
    EditorView view(*store, shot(), nullptr, s);
    view.show();
    EditorCanvas *canvas = view.canvas();
    ASSERT_TRUE(waitFor([&] { return !view.model().isLoading() && !canvas->isPreparing(); }));
    EditorModel &model = view.model();
    model.setTool(EditorTool::markOf(Kind::blur));
    const QSizeF fitted = canvas->fittedSize();
    const auto at = [&](double x, double y) { return QPointF(x * fitted.width(), y * fitted.height()); };
    // The tall box spans 0.1–0.9 both ways; the thin one spans full width and 0.45–0.55 in height.
    const auto drawTall = [&] { model.finishDrag(at(0.1, 0.1), at(0.9, 0.9), fitted); };
    const auto drawThin = [&] { model.finishDrag(at(0.0, 0.45), at(1.0, 0.55), fitted); };
    // Well inside both boxes, clear of their rounded edges.
    const QRect overlap = QRectF(canvas->origin() + at(0.15, 0.47), canvas->origin() + at(0.85, 0.53)).toAlignedRect();
    const auto shown = [&] { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(overlap); };

    drawTall();
    ASSERT_EQ(model.items().size(), 1);
    const QImage tallAlone = shown();
    // Both drawing orders must match the tall box alone, so the result does not depend on which
    // blur comes last.
    for (const bool thinLast : {true, false}) {
        model.clear();
        if (thinLast) {
            drawTall();
            drawThin();
        } else {
            drawThin();
            drawTall();
        }
        ASSERT_EQ(model.items().size(), 2) << thinLast;
        EXPECT_EQ(shown(), tallAlone) << (thinLast ? "thin drawn last" : "thin drawn first");
    }
}

} // namespace

namespace {

TEST(EditorTools, EveryToolHasAnIconFromTheSymbolsTable)
{
    // Installs the fallback theme so icons resolve without a desktop icon theme.
    symbols::installFallbackTheme(QApplication::palette());
    for (const EditorTool &tool : EditorTool::all())
        EXPECT_FALSE(symbols::icon(tool.symbol()).isNull()) << tool.symbol().toStdString();
}

// A tool's icon, `side` pixels square.
QImage iconShape(Kind kind, int side)
{
    // ARGB32 makes each pixel's alpha readable with qAlpha.
    return symbols::icon(EditorTool::markOf(kind).symbol())
        .pixmap(QSize(side, side))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

TEST(EditorTools, IconsShowWhatTheToolDraws)
{
    symbols::installFallbackTheme(QApplication::palette());
    // A box is drawn as an outline: its icon is empty in the middle.
    const QImage box = iconShape(Kind::box, 22);
    ASSERT_FALSE(box.isNull());
    // (11, 11) is the centre of 22×22.
    EXPECT_EQ(qAlpha(box.pixel(11, 11)), 0) << "a filled square is a black bar";
    int edge = 0;
    for (int x = 0; x < 22; ++x)
        for (int y = 0; y < 22; ++y)
            edge += qAlpha(box.pixel(x, y)) > 128;
    // More than 30 opaque pixels shows an outline was drawn, not a blank icon.
    EXPECT_GT(edge, 30);
    // An arrow has one head: its icon, at the tool buttons' 16 pixels, is not
    // the same turned half round, as a two-headed resize arrow is.
    const QImage arrow = iconShape(Kind::arrow, 16);
    ASSERT_FALSE(arrow.isNull());
    int differing = 0, drawn = 0;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            // Compares each pixel with the one at the same place after a half turn.
            const bool here = qAlpha(arrow.pixel(x, y)) > 128, turned = qAlpha(arrow.pixel(15 - x, 15 - y)) > 128;
            drawn += here;
            differing += here != turned;
        }
    // A two-headed arrow would look nearly the same turned; here over a third of the drawn pixels
    // must differ.
    EXPECT_GT(differing, drawn / 3);
    // The blur takes the theme's blur, not its paint bucket.
    EXPECT_TRUE(symbols::themeName(EditorTool::markOf(Kind::blur).symbol()).contains("blur"));
}

} // namespace
