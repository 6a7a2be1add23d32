// The inspector over a headless store: the lock panel and the form, the
// sections that come and go with the shot, the drafts across reloads and
// focus changes, and the actions' disabled states and privacy gate.
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include "broken_image_files.h"
#include "capture/elided_label.h"
#include "core/texts.h"
#include "gallery/thumb.h"
#include "platform/symbols.h"
#include "inspector/growing_text_field.h"
#include "inspector/inspector_actions.h"
#include "inspector/inspector_view.h"
#include "inspector/payload_label.h"
#include "inspector/recognized_text_view.h"
#include "inspector/tag_chips.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"
#include "support/pixels_near.h"
#include "support/store_settle.h"
#include "support/temp_home.h"

using namespace store_testing;
using testing_support::pixelsNear;
using testing_support::waitFor;
using Outcome = OwnerAuthenticator::Outcome;

namespace {

// Texts of every tool button under the row, in findChildren order; tests compare them as ordered
// lists such as Open then Copy.
QStringList buttonTexts(QWidget *row)
{
    QStringList texts;
    for (QToolButton *button : row->findChildren<QToolButton *>())
        texts.append(button->text());
    return texts;
}

// Maps each titled menu entry to whether it is enabled, skipping separators and untitled actions.
QMap<QString, bool> menuStates(QMenu &menu)
{
    QMap<QString, bool> states;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        states.insert(action->text(), action->isEnabled());
        // Only one level of submenu is read; its entries are keyed as "Parent > Child", which is
        // how the tests name "Add to Project > Work".
        if (action->menu()) {
            for (QAction *inner : action->menu()->actions())
                states.insert(action->text() + " > " + inner->text(), inner->isEnabled());
        }
    }
    return states;
}

// How wide the drawing is: the columns holding a pixel unlike the corner's.
int inkWidth(const QImage &drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
    // The top-left pixel is taken as the background; every differing pixel counts as drawn.
    const QRgb ground = image.pixel(0, 0);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // When nothing differs, right stays -1 and left stays the width, giving 0; drawn columns 10 to
    // 37 give 28.
    return right < left ? 0 : right - left + 1;
}

} // namespace

// Each test gets a fresh store and view; edited collects the shots the view hands to its editor
// callback and opened collects the addresses it asks to open.
class InspectorTest : public ActionsTest {
protected:
    std::unique_ptr<Store> store = makeActionStore();
    QList<Shot> edited;
    std::unique_ptr<InspectorView> view;
    QList<QUrl> opened;

    void SetUp() override
    {
        // Set before the view is built, so a shot marked sensitive starts behind the lock panel;
        // tests that want the form at once turn it off.
        store->settings().setProtectSensitive(true);
        view = std::make_unique<InspectorView>(*store, [this](const Shot &shot) { edited.append(shot); });
        // Replaced so a clicked Open records the address instead of opening it outside the test.
        view->openAddress = [this](const QUrl &url) { opened.append(url); };
        view->resize(320, 900);
        view->show();
    }

    // The shot goes straight into the database, and reload makes the store, and so the view, see
    // it.
    qint64 add(const Spec &spec)
    {
        const qint64 id = insert(store->database(), folder, spec);
        store->reload();
        return id;
    }

    // flush makes the view apply the new selection now, so the assertions that follow see the
    // focused shot.
    void focus(qint64 id)
    {
        store->setSelection({id});
        view->flush();
    }

    // Read back from the store, so tests check what was saved rather than what the form shows.
    Shot current(qint64 id) const { return shotWithID(*store, id); }
};

TEST_F(InspectorTest, AProtectedShotShowsTheLockPanelUntilTheOwnerUnlocksIt)
{
    const qint64 id = add({.name = "secret.png", .ocr = "sk_live_123", .sensitive = {"API key"}});
    focus(id);
    EXPECT_TRUE(view->showsLockPanel());
    EXPECT_TRUE(view->thumb()->obscured());

    // Refused: nothing changes.
    view->unlockButton()->click();
    // The unlock waits on the authenticator until the test answers; settle lets the answer reach
    // the store, and flush lets the view show the result.
    env.authenticator->answer(Outcome::denied);
    settle();
    view->flush();
    EXPECT_TRUE(view->showsLockPanel());
    EXPECT_EQ(store->status(), "Sensitive preview remains locked");

    view->unlockButton()->click();
    env.authenticator->answer(Outcome::granted);
    settle();
    view->flush();
    EXPECT_FALSE(view->showsLockPanel());
    EXPECT_FALSE(view->thumb()->obscured());
    EXPECT_FALSE(view->warning()->isHidden());
    // The kind "API key" appears lower-cased after a fixed lead-in.
    EXPECT_EQ(view->warningText()->text(), "Looks like it contains api key");

    // The re-lock swaps the form back out and keeps none of its text.
    store->lockSensitive();
    view->flush();
    EXPECT_TRUE(view->showsLockPanel());
    EXPECT_TRUE(view->textView()->textBox()->document()->toPlainText().isEmpty());
}

TEST_F(InspectorTest, WarningNamesTheKindsInOrderLowerCased)
{
    const qint64 plain = add({.name = "plain.png", .ocr = "hello"});
    // Protection is off for the second shot, so its form and warning show without an unlock.
    store->settings().setProtectSensitive(false);
    const qint64 secret = add({.name = "secret.png", .date = noon - 5, .ocr = "x", .sensitive = {"Password", "Email"}});
    focus(plain);
    EXPECT_TRUE(view->warning()->isHidden());
    focus(secret);
    EXPECT_FALSE(view->warning()->isHidden());
    // The kinds keep the order they were stored in, joined by a comma.
    EXPECT_EQ(view->warningText()->text(), "Looks like it contains password, email");
}

TEST_F(InspectorTest, TextSectionsComeAndGoWithTheRecognisedText)
{
    const qint64 empty = add({.name = "empty.png"});
    // The OCR text is cleared explicitly and reloaded so the shot has no recognised text at all.
    store->database().setOCR(empty, QString(), {});
    store->reload();
    focus(empty);
    EXPECT_TRUE(view->copyAllButton()->isHidden());
    EXPECT_TRUE(view->foundSection()->isHidden());
    EXPECT_EQ(view->textView()->state(), RecognizedTextView::State::noText);
    EXPECT_FALSE(view->actions()->button("Copy Recognized Text")->isEnabled());

    // Nine items, each found once: eight rows.
    QStringList lines;
    for (int i = 1; i <= 9; ++i)
        lines.append(QStringLiteral("see https://site%1.example.com/page").arg(i));
    const qint64 rich = add({.name = "rich.png", .date = noon - 10, .ocr = lines.join('\n')});
    focus(rich);
    EXPECT_FALSE(view->copyAllButton()->isHidden());
    // The found rows appear some time after focus, so the count is polled rather than read at
    // once.
    ASSERT_TRUE(waitFor([&] { return view->foundRows().size() == InspectorView::foundItemLimit; }));
    EXPECT_FALSE(view->foundSection()->isHidden());
    EXPECT_EQ(buttonTexts(view->foundRows().constFirst()), QStringList({"Open", "Copy"}));

    const qint64 dated = add({.name = "dated.png", .date = noon - 20, .ocr = "Meeting on 2025-03-20"});
    focus(dated);
    ASSERT_TRUE(waitFor([&] { return view->foundRows().size() == 1; }));
    EXPECT_EQ(buttonTexts(view->foundRows().constFirst()), QStringList({"Add", "Copy"}));
    buttonTexts(view->foundRows().constFirst());
    // The last tool button of a row is its Copy button, which sets the status to name the kind
    // copied.
    view->foundRows().constFirst()->findChildren<QToolButton *>().constLast()->click();
    EXPECT_EQ(store->status(), "Copied date");
}

TEST_F(InspectorTest, FoundRowsKeptForTheNextShotActOnItsItems)
{
    // Rows of the same kinds stay from one shot to the next with the next
    // shot's items in them; a row of another kind takes its place.
    const qint64 first = add({.name = "first.png", .ocr = "see https://first.example.com and mail a@first.example.com"});
    const qint64 second = add({.name = "second.png", .date = noon - 10,
                               .ocr = "see https://second.example.com and mail b@second.example.com"});
    const qint64 third = add({.name = "third.png", .date = noon - 20, .ocr = "due 2025-03-20, mail c@third.example.com"});
    // Each row's full label text, whatever part of it is elided on screen.
    const auto rowTexts = [&] {
        QStringList texts;
        for (QWidget *row : view->foundRows())
            texts.append(row->findChild<ElidedLabel *>()->fullText());
        return texts;
    };
    focus(first);
    ASSERT_TRUE(waitFor([&] { return rowTexts().size() == 2 && rowTexts().constFirst().contains("first"); }));
    focus(second);
    ASSERT_TRUE(waitFor([&] { return rowTexts().size() == 2 && rowTexts().constFirst().contains("second"); }));
    // The object name joins the item's kind and value with a bar.
    EXPECT_EQ(view->foundRows().constFirst()->objectName(), "Link|https://second.example.com");
    // The first button is Open; the view's openAddress records the address.
    view->foundRows().constFirst()->findChildren<QToolButton *>().constFirst()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.constFirst().toString(), "https://second.example.com");
    // The last row holds the mail address, and its last button copies it to the clipboard.
    view->foundRows().constLast()->findChildren<QToolButton *>().constLast()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "b@second.example.com");

    focus(third);
    ASSERT_TRUE(waitFor([&] { return rowTexts().size() == 2 && rowTexts().constLast().contains("third"); }));
    // The date row now comes first with Add, and the mail row keeps Open and Copy.
    EXPECT_EQ(buttonTexts(view->foundRows().constFirst()), QStringList({"Add", "Copy"}));
    EXPECT_EQ(buttonTexts(view->foundRows().constLast()), QStringList({"Open", "Copy"}));
    view->foundRows().constFirst()->findChildren<QToolButton *>().constLast()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "2025-03-20");
}

TEST_F(InspectorTest, TheTextOfAShotNoLongerShownNeverComesBack)
{
    // Three rounds of waiting for the global thread pool and handling events, so background
    // reading and the results it posts have all arrived before the checks.
    const auto drain = [] {
        for (int round = 0; round < 3; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    };
    const qint64 first = add({.name = "first.png", .ocr = "alpha see https://first.example.com"});
    const qint64 second = add({.name = "second.png", .date = noon - 10});
    store->database().setOCR(second, QString(), {});
    store->reload();
    // The first shot's text is still read when the second is focused.
    focus(first);
    // Focused straight after the first, while the first shot's text may still be read in the
    // background.
    focus(second);
    drain();
    // A late result for the first shot must not fill the second shot's text view or found rows.
    EXPECT_EQ(view->textView()->state(), RecognizedTextView::State::noText);
    EXPECT_FALSE(view->textView()->textBox()->document()->toPlainText().contains("alpha"));
    EXPECT_TRUE(view->foundSection()->isHidden());
    EXPECT_TRUE(view->foundRows().isEmpty());

    // A re-lock while an unlocked shot's text is read keeps it out of the form.
    const qint64 secret = add({.name = "secret.png", .date = noon - 20,
                               .ocr = "hunter2 at https://secret.example.com", .sensitive = {"Password"}});
    // The shot is unlocked through the store with a granted answer before it is focused, so its
    // text starts being read.
    store->withAccess({current(secret)}, {});
    env.authenticator->answer(Outcome::granted);
    settle();
    focus(secret);
    // Locked while the read is under way; drain then delivers the read's result, which must be
    // dropped.
    store->lockSensitive();
    view->flush();
    drain();
    EXPECT_TRUE(view->showsLockPanel());
    EXPECT_TRUE(view->textView()->textBox()->document()->toPlainText().isEmpty());
    EXPECT_TRUE(view->foundRows().isEmpty());
}

TEST_F(InspectorTest, CodesOpenOnlyWebMailAndTelephoneAddresses)
{
    const qint64 id = add({.name = "codes.png"});
    // Five payloads: plain words, a web address, a local file address, a mail address with an
    // extra attach parameter, and markup.
    store->database().setCodes(id, {"plain words", "https://example.com/x", "file:///etc/passwd",
                                    "mailto:a@b.example?subject=Hi&attach=/etc/shadow", "<img src=/etc/passwd>"});
    store->reload();
    focus(id);
    const QList<QWidget *> rows = view->codeRows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(buttonTexts(rows.at(0)), QStringList({"Copy"}));
    EXPECT_EQ(buttonTexts(rows.at(1)), QStringList({"Open", "Copy"}));
    EXPECT_EQ(buttonTexts(rows.at(2)), QStringList({"Copy"}));
    EXPECT_EQ(buttonTexts(rows.at(3)), QStringList({"Open", "Copy"}));
    EXPECT_EQ(buttonTexts(rows.at(4)), QStringList({"Copy"}));
    rows.at(3)->findChildren<QToolButton *>().constFirst()->click();
    ASSERT_EQ(opened.size(), 1);
    // The opened mail address keeps its subject but not the attach parameter.
    EXPECT_EQ(opened.constFirst().toString(), "mailto:a@b.example?subject=Hi");
    // The payload is shown as it is, never as markup.
    auto *payload = rows.at(4)->findChild<PayloadLabel *>();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->textFormat(), Qt::PlainText);
    EXPECT_EQ(payload->payload(), "<img src=/etc/passwd>");
    // The label may break the payload into lines; with the breaks removed the text is the payload
    // unchanged.
    EXPECT_EQ(payload->text().remove(QLatin1Char('\n')), "<img src=/etc/passwd>");
    // The tooltip does not carry the markup either.
    EXPECT_FALSE(payload->toolTip().contains("<img"));
    rows.at(1)->findChildren<QToolButton *>().constLast()->click();
    EXPECT_EQ(store->status(), "Copied code");
}

TEST_F(InspectorTest, ATypedNoteIsSavedBeforeTheNextShotsDraftsLoad)
{
    const qint64 first = add({.name = "first.png"});
    const qint64 second = add({.name = "second.png", .date = noon - 5});
    store->database().setNote(second, QStringLiteral("second's note"));
    store->reload();
    focus(first);
    // Typed but not confirmed; the change of focus alone must write it.
    view->noteField()->setText(QStringLiteral("typed for the first"));
    focus(second);
    // The note of the shot left behind is saved before the next shot's note fills the field.
    EXPECT_EQ(current(first).note, "typed for the first");
    EXPECT_EQ(view->noteField()->text(), "second's note");

    // Leaving the screen keeps a changed note too.
    view->noteField()->setText(QStringLiteral("changed"));
    // Hiding the view writes the pending note as well.
    view->hide();
    EXPECT_EQ(current(second).note, "changed");
}

TEST_F(InspectorTest, ReturnWritesTheNoteAlsoUnchangedAndShiftReturnStartsALine)
{
    const qint64 id = add({.name = "note.png"});
    focus(id);
    view->noteField()->setFocus();
    QTest::keyClicks(view->noteField(), "one");
    // Shift+Return puts a line break in the note instead of writing it.
    QTest::keyClick(view->noteField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view->noteField(), "two");
    QTest::keyClick(view->noteField(), Qt::Key_Return);
    EXPECT_EQ(current(id).note, "one\ntwo");
    // Counted only after the first write, so this measures the second Return alone.
    SignalCount reloads(store.get(), &Store::shotsChanged);
    QTest::keyClick(view->noteField(), Qt::Key_Return);
    // Return with an unchanged note still writes and publishes the shots.
    EXPECT_GE(reloads.count(), 1);
}

TEST_F(InspectorTest, ReloadsOfTheSameShotKeepTheDrafts)
{
    const qint64 id = add({.name = "draft.png"});
    focus(id);
    view->nameField()->setText(QStringLiteral("half typed name"));
    view->noteField()->setText(QStringLiteral("half typed note"));
    view->textView()->setQuery(QStringLiteral("find"));
    // Another shot's change and a poll's reload publish this shot again.
    store->database().setFavorite(id, true);
    store->reload();
    view->flush();
    EXPECT_EQ(view->nameField()->text(), "half typed name");
    EXPECT_EQ(view->noteField()->text(), "half typed note");
    EXPECT_EQ(view->textView()->query(), "find");
    // The reload's new favourite state reaches the buttons while the typed drafts stay.
    EXPECT_EQ(view->actions()->button("Remove from Favorites")->toolTip(), "Remove from Favorites");
}

// After Return the field shows the name the file has, whatever was typed.
TEST_F(InspectorTest, TheNameFieldShowsTheNameTheFileHasAfterARename)
{
    // A real file is needed because the rename acts on disk.
    ASSERT_TRUE(testing_support::writeFile(folder + "/shot.png", "PNG"));
    const qint64 id = add({.name = "shot.png"});
    focus(id);
    struct Row { QString typed, shown, status; };
    const Row rows[] = {
        {QString(300, 'q'), "shot.png", "Rename failed: A file name can be at most 255 bytes long; this one has 304."},
        {"a/b", "shot.png", "Rename failed: A file name cannot contain “/”."},
        {"Q3 report v1.2", "Q3 report v1.2.png", ""},
        {"  ", "Q3 report v1.2.png", ""},
    };
    GrowingTextField *field = view->nameField();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // The status is cleared for each row, so each row checks only its own message.
        store->setStatus({});
        field->setFocus();
        field->setText(row.typed);
        QTest::keyClick(field, Qt::Key_Return);
        // Waits for the rename to finish before the field and the store are compared.
        ASSERT_TRUE(testing_support::settleWrites(*store));
        view->flush();
        EXPECT_EQ(field->text(), row.shown);
        EXPECT_EQ(current(id).name, row.shown);
        EXPECT_EQ(store->status(), row.status);
    }
}

// Filing names the file after its text, and a rename of the other process
// moves it too: the field follows, unless a new name is being typed.
TEST_F(InspectorTest, TheNameFieldFollowsARenameMadeElsewhere)
{
    // Filing needs a library root to move the file into.
    store->settings().setLibraryRoot(home.path("Library"));
    ASSERT_TRUE(testing_support::writeFile(folder + "/shot.png", "PNG"));
    const qint64 id = add({.name = "shot.png", .ocr = "Pricing plans"});
    focus(id);
    GrowingTextField *field = view->nameField();
    ASSERT_EQ(field->text(), "shot.png");

    // Filing renames the file after its recognised text, so the name is expected to change.
    store->file({current(id)});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    view->flush();
    ASSERT_TRUE(current(id).filed);
    ASSERT_NE(current(id).name, "shot.png");
    EXPECT_EQ(field->text(), current(id).name);

    // A name half typed stays while the file is renamed under it.
    field->setText(QStringLiteral("half typed"));
    const QString filedPath = current(id).path;
    const QString elsewhere = QFileInfo(filedPath).absolutePath() + "/renamed elsewhere.png";
    // Renamed on disk and in the database behind the view's back, then reloaded as a poll would.
    ASSERT_TRUE(QFile::rename(filedPath, elsewhere));
    ASSERT_TRUE(store->database().setPath(id, elsewhere, true));
    store->reload();
    view->flush();
    // The half typed name is kept over the new file name.
    EXPECT_EQ(field->text(), "half typed");
}

TEST_F(InspectorTest, ATagWithACommaBecomesOneTagAndTheFieldEmpties)
{
    const qint64 id = add({.name = "tags.png"});
    focus(id);
    // With no tags the chips widget is hidden.
    EXPECT_TRUE(view->tagChips()->isHidden());
    view->tagField()->setText(QStringLiteral("a,b"));
    QTest::keyClick(view->tagField(), Qt::Key_Return);
    // The comma becomes a space, so "a,b" is one tag "a b".
    EXPECT_EQ(current(id).tags, QStringList({"a b"}));
    EXPECT_TRUE(view->tagField()->text().isEmpty());
    // Whitespace and commas alone empty the field and add nothing.
    for (const QString &blank : {QStringLiteral("  "), QStringLiteral(","), QStringLiteral(" ,\t, ")}) {
        view->tagField()->setText(blank);
        QTest::keyClick(view->tagField(), Qt::Key_Return);
        EXPECT_TRUE(view->tagField()->text().isEmpty());
    }
    EXPECT_EQ(current(id).tags, QStringList({"a b"})) << "commas alone add no blank tag";
    view->flush();
    ASSERT_EQ(view->tagChips()->chips().size(), 1);
    // Removing the only chip leaves the shot with no tags.
    view->tagChips()->chips().constFirst()->removeButton()->click();
    EXPECT_TRUE(current(id).tags.isEmpty());
}

TEST_F(InspectorTest, RecognitionPopoverRoundTrip)
{
    const qint64 id = add({.name = "app.png"});
    focus(id);
    EXPECT_EQ(view->recognitionButton()->text(), "Change…");
    QFrame *popover = view->openRecognitionPopover();
    auto *field = popover->findChild<QLineEdit *>();
    QPushButton *save = nullptr;
    QPushButton *automatic = nullptr;
    for (QPushButton *button : popover->findChildren<QPushButton *>()) {
        if (button->text() == "Save")
            save = button;
        if (button->text() == "Use Automatic Detection")
            automatic = button;
    }
    ASSERT_TRUE(field && save && automatic);
    // Whitespace alone disables Save, and Return in the field saves nothing either.
    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(current(id).shownName.isEmpty());
    // The surrounding spaces are trimmed before the override is saved.
    field->setText(QStringLiteral("  Figma  "));
    save->click();
    EXPECT_EQ(current(id).shownName, "Figma");
    view->flush();
    EXPECT_EQ(view->recognitionButton()->text(), "Edit Override…");
    // The Shows detail changes some time after the save, so it is polled.
    EXPECT_TRUE(waitFor([&] { return view->detailValue("Shows")->text() == "Figma"; }));

    // The popover is opened again; Use Automatic Detection clears the override and the link
    // returns to Change….
    popover = view->openRecognitionPopover();
    for (QPushButton *button : popover->findChildren<QPushButton *>()) {
        if (button->text() == "Use Automatic Detection")
            button->click();
    }
    view->flush();
    EXPECT_TRUE(current(id).shownName.isEmpty());
    EXPECT_EQ(view->recognitionButton()->text(), "Change…");
}

TEST_F(InspectorTest, SizeLineLeavesOutUnknownDimensions)
{
    struct Case {
        int width, height;
        qint64 bytes;
        const char *line;
    };
    // Sizes read in decimal units: 1234567 bytes is 1.2 MB and 2000 bytes is 2 KB; a width or
    // height of 0 drops the dimensions and the dot.
    const Case cases[] = {
        {1440, 900, 1234567, "1440 × 900 · 1.2 MB"},
        {0, 900, 2000, "2 KB"},
        {1440, 0, 999, "999 bytes"},
    };
    for (const Case &c : cases) {
        Shot shot;
        shot.width = c.width;
        shot.height = c.height;
        shot.bytes = c.bytes;
        EXPECT_EQ(InspectorView::sizeLine(shot), QString::fromUtf8(c.line));
    }
}

TEST_F(InspectorTest, ALongFileNameWrapsInsteadOfBeingCut)
{
    const QString name = QStringLiteral("Screenshot 2025-03-14 at 12.00.00 of a very long window title that goes on.png");
    const qint64 id = add({.name = name});
    focus(id);
    EXPECT_EQ(view->nameField()->text(), name);
    // The name field grows taller than its minimum so the whole name stays visible.
    EXPECT_GT(view->nameField()->height(), view->nameField()->minimumSizeHint().height());
}

// ---- actions ----------------------------------------------------------------

TEST_F(InspectorTest, ActionsDisabledStatesFollowTheShot)
{
    struct Case {
        const char *name;
        Spec spec;
        bool filed;
        QStringList projects;
        QStringList disabled;
    };
    // Each case names the menu entries it expects disabled, listed as menuStates keys.
    const QList<Case> cases = {
        {"no text", {.name = "a.png", .phash = 7}, false, {"Work"},
         {"Copy as Table", "Translate Text…"}},
        {"phash 0", {.name = "b.png", .ocr = "x"}, false, {"Work"}, {"Find Similar"}},
        {"filed", {.name = "c.png", .ocr = "x", .phash = 7}, true, {"Work"}, {"File to Library"}},
        {"HEIC in capitals", {.name = "d.HEIC", .ocr = "x", .phash = 7}, false, {"Work"}, {"Shrink to HEIC"}},
        {"no projects", {.name = "e.png", .ocr = "x", .phash = 7}, false, {},
         {"Add to Project > Create a project in Settings"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Projects are set again for every case, since each case adds a new shot to the same
        // store.
        store->settings().setProjects(c.projects);
        Spec spec = c.spec;
        spec.filed = c.filed;
        focus(add(spec));
        QMenu menu;
        view->actions()->fillMenu(menu);
        // Built by walking a QMap, which yields keys in sorted order; hence the expected list is
        // sorted before comparing.
        QStringList disabled;
        const QMap<QString, bool> states = menuStates(menu);
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            if (!it.value())
                disabled.append(it.key());
        }
        QStringList expected = c.disabled;
        expected.sort();
        EXPECT_EQ(disabled, expected);
        // The Copy Recognized Text button is enabled exactly when the shot has OCR text.
        EXPECT_EQ(view->actions()->button("Copy Recognized Text")->isEnabled(), !c.spec.ocr.isEmpty());
        if (!c.projects.isEmpty()) {
            EXPECT_TRUE(states.contains("Add to Project > Work"));
        }
    }
}

TEST_F(InspectorTest, FavouriteFlipsAfterTheReload)
{
    const qint64 id = add({.name = "fav.png"});
    focus(id);
    InspectorIconButton *button = view->actions()->button("Add to Favorites");
    ASSERT_TRUE(button);
    button->click();
    view->flush();
    EXPECT_TRUE(current(id).favorite);
    // The tooltip follows the saved state once the view has been flushed.
    EXPECT_EQ(button->toolTip(), "Remove from Favorites");
    button->click();
    view->flush();
    EXPECT_FALSE(current(id).favorite);
    EXPECT_EQ(button->toolTip(), "Add to Favorites");
}

TEST_F(InspectorTest, WithARefusingAuthenticatorGatedButtonsDoNothingAndTheRestAct)
{
    // Unlocked, drawn, then locked again behind the form's back.
    writeScreenshot(QDir(folder).filePath("locked.png"));
    const qint64 id = add({.name = "locked.png", .ocr = "a  b\nc  d", .sensitive = {"Password"}, .phash = 5});
    // The shot is unlocked with a granted answer and focused so the form is drawn; the re-lock
    // then leaves the form showing a protected shot.
    store->withAccess({current(id)}, {});
    env.authenticator->answer(Outcome::granted);
    settle();
    focus(id);
    ASSERT_FALSE(view->showsLockPanel());
    store->lockSensitive();
    ASSERT_TRUE(store->isProtected(current(id)));

    // Seven buttons that each need the owner's consent while the shot is protected.
    const QStringList gated = {"Open Image", "Reveal in File Manager", "Copy Image", "Copy Recognized Text",
                               "Edit or Redact", "Pin to Screen", "Share"};
    for (const QString &title : gated) {
        SCOPED_TRACE(title.toStdString());
        const int asked = env.authenticator->requests;
        view->actions()->button(title)->click();
        // Each gated click asks the authenticator exactly once, and the refusal then leaves it
        // undone.
        ASSERT_EQ(env.authenticator->requests, asked + 1);
        env.authenticator->answer(Outcome::denied);
        settle();
    }
    // None of the refused actions reached the workspace, picker, editor or pins.
    EXPECT_TRUE(workspace->opened.isEmpty());
    EXPECT_TRUE(workspace->revealed.isEmpty());
    EXPECT_TRUE(picker->picked.isEmpty());
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_TRUE(env.pins->pinned.isEmpty());

    // The warning's "Edit…" asks too.
    const int asked = env.authenticator->requests;
    view->warningEdit()->click();
    EXPECT_EQ(env.authenticator->requests, asked + 1);
    env.authenticator->answer(Outcome::denied);
    settle();
    EXPECT_TRUE(edited.isEmpty());

    // Favourite and the menu act without asking; copying as a table and
    // translating send the text on, so they do nothing while protected.
    const int before = env.authenticator->requests;
    view->actions()->button("Add to Favorites")->click();
    EXPECT_TRUE(current(id).favorite);
    QMenu menu;
    view->actions()->fillMenu(menu);
    const QMap<QString, bool> states = menuStates(menu);
    EXPECT_FALSE(states.value("Copy as Table"));
    EXPECT_FALSE(states.value("Translate Text…"));
    for (QAction *action : menu.actions()) {
        if (action->text() == "Copy as Table" || action->text() == "Translate Text…")
            action->trigger();
    }
    // Copy as Table and Translate stay disabled while protected, and triggering them copies and
    // opens nothing.
    EXPECT_NE(store->status(), "Copied table");
    EXPECT_TRUE(workspace->opened.isEmpty());
    for (QAction *action : menu.actions()) {
        if (action->text() == "Find Similar")
            action->trigger();
    }
    // Find Similar sets the store's filter to this shot's similar shots.
    EXPECT_EQ(store->filter(), Filter::similar(id));
    EXPECT_EQ(env.authenticator->requests, before);
}

TEST_F(InspectorTest, EditOrRedactOpensTheEditorForAnUnlockedShot)
{
    const qint64 id = add({.name = "edit.png"});
    focus(id);
    view->actions()->button("Edit or Redact")->click();
    // The editor callback receives the focused shot.
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.constFirst().id, id);
    view->actions()->button("Pin to Screen")->click();
    EXPECT_EQ(env.pins->pinned, QList<qint64>({id}));
}

TEST_F(InspectorTest, ClickingThePreviewOpensTheFileOnlyOnceTheOwnerAgreed)
{
    const qint64 id = add({.name = "secret.png", .ocr = "pw", .sensitive = {"Password"}});
    focus(id);
    QWidget *preview = nullptr;
    // The preview is found by its tooltip; the last widget with that tooltip is used.
    for (QWidget *child : view->findChildren<QWidget *>()) {
        if (child->toolTip() == "Click to open")
            preview = child;
    }
    ASSERT_TRUE(preview);
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    env.authenticator->answer(Outcome::denied);
    settle();
    // A refused answer opens nothing; the second click asks again and, granted, opens the shot's
    // file.
    EXPECT_TRUE(workspace->opened.isEmpty());
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    env.authenticator->answer(Outcome::granted);
    settle();
    ASSERT_EQ(workspace->opened.size(), 1);
    EXPECT_EQ(workspace->opened.constFirst().toLocalFile(), current(id).path);
}

// ---- polish -------------------------------------------------------------------

TEST_F(InspectorTest, ARefusedUnlockIsToldBesideTheButtonAndGoesWithItsCause)
{
    const qint64 id = add({.name = "secret.png", .ocr = "sk_live_123", .sensitive = {"API key"}});
    const qint64 other = add({.name = "other.png", .date = noon - 5, .ocr = "x", .sensitive = {"Password"}});
    focus(id);
    QLabel *refusal = view->unlockRefusal();
    EXPECT_TRUE(refusal->isHidden());

    view->unlockButton()->click();
    env.authenticator->answer(Outcome::denied);
    settle();
    view->flush();
    ASSERT_FALSE(refusal->isHidden());
    EXPECT_EQ(refusal->text(), "Sensitive preview remains locked");
    // Right under the button pressed, not across the window in the header.
    const QRect button = view->unlockButton()->geometry();
    // The refusal sits beside the unlock button in the same parent, below it and at most 40 pixels
    // down.
    EXPECT_EQ(refusal->parentWidget(), view->unlockButton()->parentWidget());
    EXPECT_GE(refusal->geometry().top(), button.bottom());
    EXPECT_LE(refusal->geometry().top() - button.bottom(), 40);

    // Another shot does not carry the refusal along.
    focus(other);
    // Moving to another shot hides the refusal.
    EXPECT_TRUE(refusal->isHidden());
    focus(id);
    view->unlockButton()->click();
    env.authenticator->answer(Outcome::denied);
    settle();
    view->flush();
    EXPECT_FALSE(refusal->isHidden());

    // An unlock that succeeds takes the refusal and its status away.
    view->unlockButton()->click();
    env.authenticator->answer(Outcome::granted);
    settle();
    view->flush();
    EXPECT_FALSE(view->showsLockPanel());
    EXPECT_TRUE(refusal->isHidden());
    // A granted unlock also clears the refusal's status text.
    EXPECT_EQ(store->status(), "");
}

TEST_F(InspectorTest, EachShotOpensAtItsTop)
{
    store->settings().setProtectSensitive(false);
    // Sixty lines of text make the form taller than the 500-pixel pane.
    const QString text = QStringLiteral("line of recognized text\n").repeated(60);
    const qint64 first = add({.name = "long.png", .ocr = text});
    const qint64 second = add({.name = "secret.png", .date = noon - 5, .ocr = text, .sensitive = {"Password"}});
    view->resize(320, 500);
    focus(first);
    QScrollBar *bar = view->formScroll()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 200; })) << "the form must be taller than the pane";
    // Scrolled to the bottom before the next shot is focused.
    bar->setValue(bar->maximum());
    focus(second);
    QCoreApplication::processEvents();
    // The next shot, with protection off, opens scrolled to the top with its warning visible.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(view->warning()->visibleRegion().isEmpty()) << "the warning is in view";
}

TEST_F(InspectorTest, ALongUnicodeNameShowsWhole)
{
    const QString name = QStringLiteral("Снимок экрана — 東京の会議メモ ").repeated(8) + QStringLiteral("🙂 final part.png");
    const qint64 id = add({.name = name});
    focus(id);
    GrowingTextField *field = view->nameField();
    // Polled until the field's height is the height its text needs at its width.
    ASSERT_TRUE(waitFor([&] { return field->height() == field->heightForWidth(field->width()); }));
    EXPECT_EQ(field->text(), name);
    EXPECT_GT(field->height(), 4 * field->fontMetrics().lineSpacing()) << "more than four lines";
    // The whole name is laid out in the field, so its scroll bar has no range.
    EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "nothing hidden behind a scroll bar";
    EXPECT_EQ(field->verticalScrollBar()->value(), 0) << "its start in view";
}

TEST_F(InspectorTest, TheRecognitionLinkAndPopoverFitTheirTitles)
{
    const qint64 id = add({.name = "app.png", .shownName = "Figma"});
    focus(id);
    QToolButton *link = view->recognitionButton();
    ASSERT_EQ(link->text(), "Edit Override…");
    // The link is at least as wide as its own text.
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(link->text()));

    QFrame *popover = view->openRecognitionPopover();
    QCoreApplication::processEvents();
    EXPECT_GE(popover->width(), 340);
    for (QPushButton *button : popover->findChildren<QPushButton *>())
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
    popover->close();
}

// With the window against an edge of the screen, the recognition popover
// turns above or to the left of its link instead of running off the screen.
TEST_F(InspectorTest, TheRecognitionPopoverStaysOnTheScreenAtItsEdges)
{
    const qint64 id = add({.name = "app.png"});
    focus(id);
    QToolButton *link = view->recognitionButton();
    const QRect available = view->screen()->availableGeometry();
    struct Case {
        const char *edge;
        bool right, bottom;
    };
    for (const Case &c : {Case{"right", true, false}, Case{"bottom", false, true}, Case{"bottom right", true, true}}) {
        SCOPED_TRACE(c.edge);
        // The window moved so that the link touches the edge, again while the
        // form's layout still moves the link within it.
        QRect anchor;
        // The view is moved until the link sits exactly at the anchor; the anchor is recomputed on
        // every pass because the form's layout can still move the link inside the view.
        ASSERT_TRUE(waitFor([&] {
            const QPoint inView = link->mapTo(view.get(), QPoint(0, 0));
            // For the right edge the link ends at the screen's right; otherwise it starts 20
            // pixels in. For the bottom edge it ends at the screen's bottom; otherwise the view's
            // top is kept 20 pixels below the screen's top.
            anchor = QRect(QPoint(c.right ? available.right() + 1 - link->width() : available.left() + 20,
                                  c.bottom ? available.bottom() + 1 - link->height() : available.top() + inView.y() + 20),
                           link->size());
            const QPoint off = anchor.topLeft() - link->mapToGlobal(QPoint(0, 0));
            if (off.isNull())
                return true;
            view->move(view->pos() + off);
            return false;
        })) << "link at " << link->mapToGlobal(QPoint(0, 0)).x() << "," << link->mapToGlobal(QPoint(0, 0)).y()
            << " wanted " << anchor.x() << "," << anchor.y() << " on " << available.width() << "x" << available.height();
        QFrame *popover = view->openRecognitionPopover();
        ASSERT_TRUE(waitFor([&] { return popover->isVisible(); }));
        const QRect placed = popover->frameGeometry();
        // The whole popover frame must lie within the screen's available area.
        EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                                << placed.height();
        // Still beside its link: above it at the bottom, below it elsewhere;
        // ending at its right edge at the right, starting at its left elsewhere.
        if (c.bottom)
            EXPECT_EQ(placed.bottom() + 1, anchor.top());
        else
            EXPECT_EQ(placed.top(), anchor.bottom() + 1);
        if (c.right)
            EXPECT_EQ(placed.right(), anchor.right());
        else
            EXPECT_EQ(placed.left(), anchor.left());
        popover->close();
    }
}

TEST_F(InspectorTest, TheFavouriteButtonShowsAnOutlineStarWhenOff)
{
    // Installs the fallback theme so the button has an icon to measure.
    symbols::installFallbackTheme(QApplication::palette());
    const qint64 id = add({.name = "fav.png"});
    focus(id);
    InspectorIconButton *button = view->actions()->button("Add to Favorites");
    ASSERT_TRUE(button);
    // How much of the glyph's square the star covers.
    const auto ink = [button] {
        // Counts the pixels of a 44×44 pixmap whose alpha is above half.
        const QImage image = button->icon().pixmap(QSize(44, 44)).toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) > 128;
        return covered;
    };
    ASSERT_FALSE(button->icon().isNull());
    const int off = ink();
    button->click();
    view->flush();
    ASSERT_EQ(button->toolTip(), "Remove from Favorites");
    const int on = ink();
    EXPECT_GT(on, 0);
    // The outline star covers less than 70% of what the filled star covers.
    EXPECT_LT(off * 10, on * 7) << "off: " << off << " on: " << on;
}

TEST_F(InspectorTest, OpeningMoreActionsAgainLeavesNoSubmenuBehind)
{
    store->settings().setProjects({"Work", "Home"});
    focus(add({.name = "a.png"}));
    QMenu *menu = view->actions()->moreButton()->menu();
    ASSERT_TRUE(menu);
    for (int i = 0; i < 10; ++i) {
        // Each showing rebuilds the menu's contents; posted deferred deletes are run so submenus
        // replaced earlier are gone before counting.
        emit menu->aboutToShow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only one submenu stays a child of the menu, and it still lists every project.
    EXPECT_EQ(menu->findChildren<QMenu *>().size(), 1);
    EXPECT_TRUE(menuStates(*menu).contains("Add to Project > Home"));
}

// A shot whose file gives no image, selected after one that does: the
// preview kept the picture before it, which the user took for this shot's.
TEST_F(InspectorTest, APreviewOfAFileThatCannotBeReadShowsNoOtherPictureAndSaysSo)
{
    const QColor readableColour(200, 30, 160);
    QImage picture(480, 300, QImage::Format_RGB32);
    picture.fill(readableColour);
    QDir().mkpath(folder);
    ASSERT_TRUE(picture.save(QDir(folder).filePath("readable.png")));
    const qint64 readable = add({.name = "readable.png"});
    const std::vector<broken_files::Case> cases = broken_files::writeAll(folder);
    ASSERT_FALSE(cases.empty());
    for (const broken_files::Case &broken : cases) {
        SCOPED_TRACE(broken.what);
        // Each case starts from the readable shot, waiting until its picture is loaded and shown.
        focus(readable);
        ASSERT_TRUE(waitFor([&] { return !view->thumb()->image().isNull(); }));
        ASSERT_GT(pixelsNear(view->thumb()->grab().toImage(), readableColour), 1000) << "the readable shot is shown";

        focus(add({.name = QFileInfo(broken.path).fileName()}));
        EXPECT_TRUE(waitFor([&] { return view->thumb()->unreadable(); }));
        EXPECT_TRUE(view->thumb()->image().isNull());
        const QImage shown = view->thumb()->grab().toImage();
        // No pixel of the previous shot's colour may remain in the broken shot's preview.
        EXPECT_EQ(pixelsNear(shown, readableColour), 0) << "the picture of the shot before";
        // The symbol alone is 28 px wide; the words under it are wider.
        const int words = QFontMetrics(view->thumb()->font()).horizontalAdvance(texts::fileCannotBeRead());
        // The drawing must span at least 80% of the words' width, so more than the symbol is
        // drawn.
        EXPECT_GE(inkWidth(shown), words * 8 / 10) << "the words are drawn";
    }
}

TEST(PayloadLabelTest, ShowsTwoLinesAtMostAndHandsOverTheWholePayload)
{
    const QString address = QStringLiteral("https://tickets.example.com/checkout/confirm?order=8F3A2C91D7&session=")
                            + QString(60, QLatin1Char('x'));
    PayloadLabel label(address);
    label.resize(220, 60);
    label.show();
    const QStringList lines = label.text().split(QLatin1Char('\n'));
    // Cut to two lines, each within the 220-pixel width.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(address.startsWith(lines.first()));
    EXPECT_GT(lines.first().size(), 20) << "the first line is filled, not cut at twenty characters";
    for (const QString &line : lines)
        EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 220);

    QGuiApplication::clipboard()->setText("old");
    label.selectAll();
    EXPECT_TRUE(label.isSelected());
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the whole address, not the lines shown.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    // The selection clipboard is checked only on platforms that have one.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), address);
    }

    // A short one stays on one line as it is.
    PayloadLabel shortOne(QStringLiteral("WIFI:S:home;;"));
    shortOne.resize(220, 60);
    shortOne.show();
    EXPECT_EQ(shortOne.text(), "WIFI:S:home;;");
}

// The first shot shown after start, under GNOME's theme: "Unrecognized
// application" wrapped, and its row kept a height worked out before the
// label's width had settled, cutting the second line in half. The pane is
// narrow enough here for the value to wrap.
TEST_F(InspectorTest, TheShowsValueKeepsTheHeightOfItsLinesFromTheFirstShotOn)
{
    // A separate view, narrower than the fixture's, so the Shows value wraps.
    auto first = std::make_unique<InspectorView>(*store, [](const Shot &) {});
    first->resize(250, 700);
    first->show();
    focus(add({.name = "first.png"}));
    first->flush();
    QLabel *shows = first->detailValue("Shows");
    ASSERT_TRUE(waitFor([&] { return shows->text() == "Unrecognized application"; }));
    // The label fits when it is at least as tall as its text needs at its current width.
    const auto fits = [shows] { return shows->height() >= shows->heightForWidth(shows->width()); };
    EXPECT_TRUE(waitFor(fits));
    const int oneLine = shows->fontMetrics().lineSpacing();
    ASSERT_GT(shows->heightForWidth(shows->width()), oneLine * 3 / 2) << "the value wraps at this width";

    // A layout that placed the label from a height worked out for another
    // width: the label is given more room once the events are handled.
    shows->resize(shows->width(), oneLine * 3 / 2);
    EXPECT_TRUE(waitFor(fits)) << shows->height() << " of " << shows->heightForWidth(shows->width());
    EXPECT_GE(shows->parentWidget()->height(), shows->height()) << "the row holds it";
}
