// Quick find over a headless store: the search, the keys, copying, and giving
// the focus back.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

#include "capture/quick_find_panel.h"
#include "core/app_identity.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

class FakeFocus : public WindowFocus {
public:
    // Points at the fixture's `front`, so a test can change the front window between steps and
    // active() reports the change. The panel is declared after `front` and `activated` and owns
    // this object, so it is destroyed before either pointer could dangle.
    std::optional<PreviousWindow> *current;
    QList<quint32> *activated;
    std::optional<PreviousWindow> active() override { return *current; }
    // Only the window id is recorded, so the tests compare plain lists of ids such as {42}.
    void activate(const PreviousWindow &window) override { activated->append(window.id); }
};

// Counts the rows put into the result list.
class RowCounter : public QObject {
public:
    // Counts every widget added under the watched object, including rows whose contents are later
    // replaced, so the count reflects how many rows were built.
    int added = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ChildAdded arrives for any QObject given this parent. Only widget children are counted.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++added;
        // Returning false lets the event reach the watched object, so watching it changes nothing.
        return false;
    }
};

} // namespace

class QuickFindTest : public ActionsTest {
protected:
    std::unique_ptr<Store> store = makeActionStore();
    // Window 42 is what every close is expected to hand the focus back to.
    std::optional<PreviousWindow> front = PreviousWindow{42, QStringLiteral("XTerm")};
    QList<quint32> activated;
    std::unique_ptr<QuickFindPanel> panel;

    // The panel is built here, after the member initialisers have run, so the pointers given to
    // the focus already refer to live members.
    void SetUp() override
    {
        auto focus = std::make_unique<FakeFocus>();
        focus->current = &front;
        focus->activated = &activated;
        panel = std::make_unique<QuickFindPanel>(std::move(focus));
    }

    // A shot "Shot i.png" with each text, the newest first; each image is 100 + i wide.
    void catalogue(const QStringList &texts, const QStringList &sensitive = {})
    {
        // Shot i is dated noon - i, so Shot 0 is the newest, and its image is 100 + i pixels wide.
        // Copying Shot 2, for example, puts a 102-pixel-wide image on the clipboard.
        for (int i = 0; i < texts.size(); ++i) {
            const QString name = QStringLiteral("Shot %1.png").arg(i);
            ASSERT_TRUE(writeScreenshot(QDir(folder).filePath(name), QSize(100 + i, 60)));
            insert(store->database(), folder, Spec{.name = name, .date = noon - i, .ocr = texts[i], .sensitive = sensitive});
        }
        // The rows are inserted straight into the database, so the store only sees them after a
        // reload.
        store->reload();
    }
    // Shots whose text holds "invoice".
    void catalogue(int count, const QStringList &sensitive = {})
    {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts.append("invoice number " + QString::number(i));
        catalogue(texts, sensitive);
    }

    // The text as set at once, and its rows once the store answered.
    void type(const QString &text)
    {
        // Setting the text and calling search() directly starts one search for the whole text. The
        // wait then returns only once its rows are in place.
        panel->view()->field()->setText(text);
        panel->view()->search();
        ASSERT_TRUE(waitFor([&] { return !panel->view()->searching(); }));
    }

    // The text typed key by key, as fast as the events come.
    void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            // Key_unknown with the character as its text makes the line edit insert that
            // character. The events are sent one after another without waiting, so a search can
            // still be running when the next key arrives.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(panel->view()->field(), &press);
        }
    }

    QStringList resultNames() const
    {
        QStringList names;
        for (const Shot &shot : panel->view()->results())
            names.append(shot.name);
        return names;
    }

    void key(int code)
    {
        // The event carries no text, so only the key's own action (moving, closing, choosing)
        // takes place.
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(panel->view()->field(), &press);
    }
};

TEST_F(QuickFindTest, ShowsTheFortyNewestMatches)
{
    catalogue(45);
    panel->open(*store);
    // The spaces and the tab around the word do not stop the match. 45 shots match, but only the
    // 40 newest are listed, starting with Shot 0.
    type("  invoice\t");
    ASSERT_EQ(panel->view()->results().size(), 40);
    EXPECT_EQ(panel->view()->results().constFirst().name, "Shot 0.png");
    EXPECT_EQ(panel->view()->rows().size(), 40);
    EXPECT_TRUE(panel->view()->copyHintShown());
}

// The rows of one list serve the next: each search's rows show its own
// shots, in its order, and no row of a longer list before stays in view.
TEST_F(QuickFindTest, RowsFollowEachListWhateverItsLength)
{
    QStringList texts;
    for (int i = 0; i < 45; ++i)
        texts.append(QStringLiteral("invoice number %1%2").arg(i).arg(i % 2 ? " odd" : ""));
    catalogue(texts);
    // One of them locked: its row shows the lock, the next list's row in its place does not.
    for (const Shot &shot : store->shots()) {
        if (shot.name == "Shot 3.png")
            store->database().setOCR(shot.id, "password list invoice", {"password"});
    }
    store->settings().setProtectSensitive(true);
    // Reloading picks up the changed text and the protection setting before the panel opens.
    store->reload();
    panel->open(*store);
    for (const QString &text : {QStringLiteral("invoice"), QStringLiteral("invoice odd"), QStringLiteral("invoice 7"),
                                QStringLiteral("nothing at all"), QStringLiteral("password"),
                                QStringLiteral("number")}) {
        SCOPED_TRACE(text.toStdString());
        type(text);
        const QList<Shot> &results = panel->view()->results();
        const QList<QuickFindRow *> rows = panel->view()->rows();
        ASSERT_EQ(rows.size(), results.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const bool locked = store->isProtected(results[i]);
            EXPECT_EQ(rows[i]->title(), locked ? QStringLiteral("Sensitive screenshot") : results[i].name) << i;
            EXPECT_EQ(rows[i]->obscured(), locked) << i;
            EXPECT_FALSE(rows[i]->isHidden()) << i;
        }
        qsizetype shown = 0;
        // This counts every row widget in the view, not just rows(). A row left over from a longer
        // earlier list must be hidden.
        for (const QuickFindRow *row : panel->view()->findChildren<QuickFindRow *>())
            shown += row->isHidden() ? 0 : 1;
        EXPECT_EQ(shown, results.size());
    }
}

TEST_F(QuickFindTest, EmptyStatesFollowTheTextAsTyped)
{
    catalogue(2);
    panel->open(*store);
    EXPECT_EQ(panel->view()->emptyTitle(), "Type to search your screenshots");
    EXPECT_TRUE(panel->view()->emptyHintShown());
    // Text made only of spaces is treated as typed text. It gives "No matches" rather than the
    // prompt to type.
    type("   ");
    EXPECT_EQ(panel->view()->emptyTitle(), "No matches");
    EXPECT_FALSE(panel->view()->emptyHintShown());
    // Words that would be operators of the index are looked for as words.
    for (const QString &hostile : {QStringLiteral("invoice\" OR \"x"), QStringLiteral("NEAR(invoice"),
                                   QStringLiteral("*"), QStringLiteral("ocr:invoice")}) {
        // Every shot's text holds "invoice". Read as an operator, a phrase such as the OR query or
        // the ocr: column filter would match them, so an empty list shows the text was taken
        // literally.
        type(hostile);
        EXPECT_TRUE(panel->view()->results().isEmpty()) << hostile.toStdString();
    }
}

// Opened again, the panel shows the last search, selected: typing starts a
// new search, and a key that moves the cursor keeps the old text to edit.
TEST_F(QuickFindTest, ReopenedItKeepsTheLastSearchAndTypingReplacesIt)
{
    catalogue({"banana bread", "zephyrcorp invoice"});
    struct Case {
        const char *what;
        int keyFirst; // 0: none
        QString typed;
        QString field;
        QStringList results;
    };
    const QList<Case> cases = {
        {"typing at once", 0, "zephyrcorp invoice", "zephyrcorp invoice", {"Shot 1.png"}},
        {"after moving the cursor", Qt::Key_End, " bread", "banana bread", {"Shot 0.png"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel->open(*store);
        // The field keeps the previous case's search, so it is cleared to start each case from
        // "banana".
        panel->view()->field()->clear();
        typeKeys("banana");
        ASSERT_TRUE(waitFor([&] { return !panel->view()->searching(); }));
        key(Qt::Key_Escape);
        ASSERT_FALSE(panel->isOpen());

        // Reopening shows "banana" with its match, Shot 0 ("banana bread"), selected in full.
        panel->open(*store);
        ASSERT_TRUE(waitFor([&] { return !panel->view()->searching(); }));
        EXPECT_EQ(panel->view()->field()->text(), "banana");
        EXPECT_EQ(resultNames(), QStringList{"Shot 0.png"});
        // In the first case nothing is pressed first, so the typed text replaces the selection. In
        // the second case End removes the selection, and " bread" is appended to "banana".
        if (c.keyFirst)
            key(c.keyFirst);
        typeKeys(c.typed);
        ASSERT_TRUE(waitFor([&] { return !panel->view()->searching(); }));
        EXPECT_EQ(panel->view()->field()->text(), c.field);
        EXPECT_EQ(resultNames(), c.results);
        // Closing here means the next case opens the panel afresh.
        key(Qt::Key_Escape);
    }
}

TEST_F(QuickFindTest, ArrowsStayInsideTheResults)
{
    catalogue(3);
    panel->open(*store);
    key(Qt::Key_Down);
    // With no results there is no row to move to, so the index stays at 0.
    EXPECT_EQ(panel->view()->index(), 0); // no results yet
    type("invoice");
    key(Qt::Key_Up);
    EXPECT_EQ(panel->view()->index(), 0);
    // With three results, five presses of Down stop at the last row, index 2.
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(panel->view()->index(), 2);
    // Every search starts again at the first row.
    type("invoice number");
    EXPECT_EQ(panel->view()->index(), 0);
}

TEST_F(QuickFindTest, ReturnWithNothingFoundDoesNothing)
{
    panel->open(*store);
    type("nothing");
    // Emitting the field's returnPressed signal directly acts as Return does, without sending a
    // key event.
    QMetaObject::invokeMethod(panel->view()->field(), "returnPressed");
    settle();
    EXPECT_TRUE(panel->isOpen());
    // Because nothing was chosen, the panel stays open and the focus is not handed back.
    EXPECT_TRUE(activated.isEmpty());
}

TEST_F(QuickFindTest, ClickingTheThirdRowCopiesItClosesAndGivesTheFocusBack)
{
    catalogue(4);
    panel->open(*store);
    type("invoice");
    panel->view()->clickRow(2);
    ASSERT_TRUE(waitFor([&] { return !panel->isOpen(); }));
    // Clicking a row also selects it, so the index is that of the copied row.
    EXPECT_EQ(panel->view()->index(), 2);
    // The image is decoded on a worker and reaches the clipboard after the panel closed.
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->image().width() == 102; }));
    EXPECT_EQ(activated, QList<quint32>{42});
    // Once the focus has been handed back, the panel no longer holds a previous window.
    EXPECT_FALSE(panel->previous());
}

TEST_F(QuickFindTest, AProtectedShotIsListedLockedAndAsksBeforeCopying)
{
    // Protection is switched on before the catalogue is built, and building the catalogue reloads
    // the store, so the shot is protected when it is listed.
    store->settings().setProtectSensitive(true);
    catalogue(1, {"password"});
    panel->open(*store);
    type("invoice");
    ASSERT_EQ(panel->view()->rows().size(), 1);
    EXPECT_EQ(panel->view()->rows()[0]->title(), "Sensitive screenshot");
    EXPECT_EQ(panel->view()->rows()[0]->subtitle(), "Unlock to preview");
    EXPECT_TRUE(panel->view()->rows()[0]->obscured());
    // Copying a protected shot only asks the authenticator. Without an answer, nothing is copied
    // and the panel stays open.
    panel->view()->copySelected();
    EXPECT_EQ(env.authenticator->requests, 1);
    EXPECT_TRUE(panel->isOpen());
}

TEST_F(QuickFindTest, EscapeClosesAndOnlyAnotherApplicationGetsTheFocusBack)
{
    panel->open(*store);
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(activated, QList<quint32>{42});

    const QString ours = app_identity::bundleIdentifier();
    struct Case {
        std::optional<PreviousWindow> previous;
        std::optional<QString> ours;
        bool reactivate;
    };
    const QList<Case> cases = {
        {std::nullopt, ours, false},
        {PreviousWindow{1, ours}, ours, false},
        {PreviousWindow{1, std::nullopt}, std::nullopt, false},
        {PreviousWindow{1, std::nullopt}, ours, true},
        {PreviousWindow{1, QStringLiteral("XTerm")}, ours, true},
    };
    // The cases, in order: no front window; our own app in front; an app without an identifier
    // while ours is unknown; the same app while ours is known; another app. The focus is handed
    // back only in the last two cases.
    for (const Case &c : cases)
        EXPECT_EQ(QuickFindPanel::shouldReactivate(c.previous, c.ours), c.reactivate);
    // The panel is centred across the screen: (2560 - 620) / 2 = 970. Its lower edge sits 12% of
    // the height above the middle: 800 - 192 = 608, so the top is 608 - 420 = 188.
    EXPECT_EQ(QuickFindPanel::placement(QRect(0, 0, 2560, 1600), QSize(620, 420)), QPoint(970, 188));
    EXPECT_EQ(QuickFindPanel::placement(QRect(1920, 30, 1280, 1400), QSize(620, 420)), QPoint(2250, 142));
    // A lower edge 12% above the middle of 1000 pixels would put the top at -40.
    EXPECT_EQ(QuickFindPanel::placement(QRect(0, 0, 1920, 1000), QSize(620, 420)), QPoint(650, 0));
    // The middle is at 24 + 528 = 552, and the lower edge is 126.72 pixels above it. The top would
    // then be at about 5.28, above the screen's top, so it is kept at 24.
    EXPECT_EQ(QuickFindPanel::placement(QRect(0, 24, 1920, 1056), QSize(620, 420)), QPoint(650, 24));
}

TEST_F(QuickFindTest, FastTypingShowsOnlyTheRowsOfTheLastText)
{
    catalogue({"apple pie", "apricot jam", "banana split"});
    panel->open(*store);
    RowCounter counter;
    // The rows are children of the scroll area's content widget, so the filter on that widget sees
    // each row as it is built.
    panel->view()->findChild<QScrollArea *>()->widget()->installEventFilter(&counter);

    typeKeys("apr");
    EXPECT_TRUE(panel->view()->searching());
    EXPECT_TRUE(panel->view()->results().isEmpty()) << "the field does not wait for the catalogue";
    ASSERT_TRUE(waitFor([&] { return !panel->view()->searching(); }));
    // The 100 ms pause gives any late answer to "a" or "ap" time to arrive, so rows from a stale
    // list would show up here.
    testing_support::spin(100);
    EXPECT_EQ(resultNames(), QStringList{"Shot 1.png"});
    // "a" and "ap" matched two shots each: their rows were never built.
    EXPECT_EQ(counter.added, 1);
    EXPECT_EQ(panel->view()->index(), 0);
}

TEST_F(QuickFindTest, ReturnBeforeTheRowsCameCopiesTheFirstMatchOfTheTextTyped)
{
    catalogue({"apple pie", "apricot jam", "apricot tart"});
    panel->open(*store);
    type("apple");
    // With the whole text selected, the keys that follow replace "apple" instead of extending it.
    panel->view()->field()->selectAll();
    typeKeys("apricot");
    // Return is pressed while "apple pie" is still the listed result.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !panel->isOpen(); }));
    // The width 101 is Shot 1, "apricot jam", the newest match for "apricot". So the copy follows
    // the typed text, not the stale row.
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->image().width() == 101; }));
}

TEST_F(QuickFindTest, WithoutAReadingConnectionTheRowsComeAtOnce)
{
    catalogue(2);
    // With the catalogue file gone, search() has already produced its rows by the time it returns.
    ASSERT_TRUE(QFile::remove(cataloguePath));
    panel->open(*store);
    panel->view()->field()->setText("invoice");
    panel->view()->search();
    EXPECT_FALSE(panel->view()->searching());
    EXPECT_EQ(resultNames(), (QStringList{"Shot 0.png", "Shot 1.png"}));
}
