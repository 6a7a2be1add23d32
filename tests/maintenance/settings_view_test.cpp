// The settings window against a recording backend: what each user action
// writes and asks of the store, in which order, and that values arriving from
// the other process only refresh the controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/defaults_suite.h"
#include "core/settings.h"
#include "maintenance/privacy_policy_view.h"
#include "maintenance/project_rule_sections.h"
#include "maintenance/rule_editor.h"
#include "maintenance/settings_backend.h"
#include "maintenance/settings_view.h"
#include "maintenance/settings_widgets.h"
#include "maintenance/settings_window.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"

#include <deque>
#include <memory>
#include <optional>

namespace {

// Reads and writes of settings go to a real Settings over the test's suite file. Every action the
// view asks of the store is appended to calls as a string, so tests can compare the exact
// sequence. The menu-bar flag and the OCR count live in memory and announce changes through the
// signals the view listens to.
class RecordingBackend : public SettingsBackend {
public:
    explicit RecordingBackend(DefaultsSuite &suite) : m_settings(suite) {}

    // m_settings is mutable, so this const accessor can hand out a writable reference.
    Settings &settings() const override { return m_settings; }
    bool showMenuBar() const override { return m_showMenuBar; }
    void setShowMenuBar(bool shown) override
    {
        m_showMenuBar = shown;
        // The flag is formatted as a number, so false is recorded as "setShowMenuBar 0", which is
        // what the tray test compares against.
        calls << QStringLiteral("setShowMenuBar %1").arg(shown);
        // Emitting here lets the checkbox follow a change made from outside the view, which the
        // tray test checks by calling this directly.
        emit showMenuBarChanged();
    }
    int ocrRemaining() const override { return remaining; }
    void restartWatching() override { calls << "restartWatching"; }
    void scan() override { calls << "scan"; }
    void applyHotkeySetting() override { calls << "applyHotkeySetting"; }
    void applyAutomationRules() override { calls << "applyAutomationRules"; }
    void syncEncrypted(const QString &passphrase) override
    {
        // A copy of its own: the real store overwrites the caller's buffer later.
        calls << "syncEncrypted " + QString(passphrase.constData(), passphrase.size());
    }
    void lockSensitive() override { calls << "lockSensitive"; }

    // Changes the count the footer shows and emits the signal the view reacts to.
    void setOcrRemaining(int count)
    {
        remaining = count;
        emit ocrRemainingChanged();
    }

    QStringList calls;
    int remaining = 0;

private:
    mutable Settings m_settings;
    bool m_showMenuBar = true;
};

// Each pickFolder call records its prompt and takes the next queued answer. An empty queue and a
// nullopt answer both act as a cancel, and refusals are recorded instead of being shown.
class ScriptedDialogs : public FolderDialogs {
public:
    std::optional<QString> pickFolder(QWidget *, const QString &message, const QString &) override
    {
        messages << message;
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void refuse(QWidget *, const QString &message) override { refusals << message; }

    // The front entry is the next answer, and each dialog opened consumes one.
    std::deque<std::optional<QString>> answers;
    QStringList messages;
    QStringList refusals;
};

// The window is built lazily, so a test can seed settings before the view first reads them. The
// suite file lives under a temporary home, and a second DefaultsSuite on the same path plays the
// other process.
class SettingsViewTest : public ::testing::Test {
protected:
    // Both handles, and any fresh DefaultsSuite built inside a test, read this same file, which is
    // how a test checks what actually reached the disk.
    QString suitePath() const { return home.path("config/lumbrix/suite.json"); }

    // The other process's handle on the same suite.
    DefaultsSuite &other()
    {
        // The handle is created on first use, so tests that never act as the other process never
        // open a second one.
        if (!otherSuite)
            otherSuite = std::make_unique<DefaultsSuite>(suitePath());
        return *otherSuite;
    }

    SettingsView &view()
    {
        // The window is created and shown only once, on first need, after whatever settings the
        // test has already written.
        if (!window) {
            window = std::make_unique<SettingsWindow>(backend, dialogs);
            window->show();
        }
        return *window->view();
    }

    template <typename T>
    T *find(const QString &name)
    {
        view();
        T *found = window->findChild<T *>(name);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros cannot return from a
        // function that returns a pointer. On failure the missing name is printed.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Rows on show: removed rows linger hidden until their deletion.
    template <typename T>
    QList<T *> shown(const QString &name)
    {
        // New rows show, and removed ones go, at the next turn of the loop.
        QCoreApplication::processEvents();
        // processEvents does not handle DeferredDelete events, so they are flushed here so that
        // deleted rows drop out of findChildren.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<T *> list;
        for (T *widget : window->findChildren<T *>(name)) {
            // A widget counts only if it is not hidden itself and is visible relative to the
            // window, which excludes rows that are still waiting to be deleted.
            if (!widget->isHidden() && widget->isVisibleTo(window.get()))
                list << widget;
        }
        return list;
    }

    void click(const QString &name) { find<QAbstractButton>(name)->click(); }

    // Imitates a write arriving from the other process. The other handle flushes to disk, this
    // process's Settings rereads the file, and pending events let the view refresh its controls.
    void refreshFromTheOtherProcess()
    {
        other().synchronize();
        backend.settings().refreshFromDisk();
        QCoreApplication::processEvents();
    }

    // Declared first, so the temporary home exists before suite opens its file inside it, and is
    // destroyed last.
    testing_support::TempHome home;
    DefaultsSuite suite{suitePath()};
    std::unique_ptr<DefaultsSuite> otherSuite;
    RecordingBackend backend{suite};
    ScriptedDialogs dialogs;
    // Declared last, so the window is destroyed before the backend and dialogs it was given.
    std::unique_ptr<SettingsWindow> window;
};

// Each case seeds the sources, queues one dialog answer, clicks a button, then checks the
// resulting list, the backend calls in order, the refusals and the number of path rows. A folder
// already listed still restarts watching and scans but writes nothing. A cancel or a refusal asks
// the backend for nothing.
TEST_F(SettingsViewTest, AddingAWatchedFolder)
{
    const QString pictures = home.path("Pictures");
    const QString downloads = home.path("Downloads");
    const QString system = Settings::systemScreenshotFolder();
    struct Case {
        const char *what;
        QString button;
        QStringList before;
        std::optional<QString> picked;
        QStringList after;
        QStringList calls;
        bool refused;
    };
    const QStringList rescan{"restartWatching", "scan"};
    const Case cases[] = {
        {"a new folder is appended", "addSource", {pictures}, downloads, {pictures, downloads}, rescan, false},
        {"a folder already listed is not added twice, yet rescanned", "addSource", {pictures, downloads}, pictures,
         {pictures, downloads}, rescan, false},
        {"cancel writes and asks nothing", "addSource", {pictures}, std::nullopt, {pictures}, {}, false},
        {"the home folder is refused", "addSource", {pictures}, QDir::homePath(), {pictures}, {}, true},
        {"the root folder is refused", "addSource", {pictures}, QStringLiteral("/"), {pictures}, {}, true},
        {"the system folder is appended", "addSystemFolder", {pictures}, std::nullopt, {pictures, system}, rescan,
         false},
        {"the system folder already listed", "addSystemFolder", {system}, std::nullopt, {system}, rescan, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.settings().setSources(c.before);
        backend.calls.clear();
        dialogs.refusals.clear();
        dialogs.messages.clear();
        // There is one answer per case, and the system-folder button never opens the dialog to
        // consume it.
        dialogs.answers = {c.picked};
        int writes = 0;
        // Counts writes to sources during the click only, so cases that expect an unchanged list
        // can check that nothing was written.
        const auto counting = QObject::connect(&backend.settings(), &Settings::sourcesChanged, [&] { ++writes; });
        click(c.button);
        // The connection is dropped before the next case, so the lambda holding this iteration's
        // counter by reference cannot outlive it.
        QObject::disconnect(counting);
        EXPECT_EQ(backend.settings().sources(), c.after);
        EXPECT_EQ(backend.calls, c.calls);
        EXPECT_EQ(dialogs.refusals.size(), c.refused ? 1 : 0);
        if (c.after == c.before) {
            EXPECT_EQ(writes, 0) << "nothing written";
        }
        if (c.button == "addSource") {
            EXPECT_EQ(dialogs.messages, QStringList{"Choose a folder to watch"});
        } else {
            EXPECT_TRUE(dialogs.messages.isEmpty());
        }
        // After each click there must be one visible path row per listed folder.
        EXPECT_EQ(shown<QLabel>("sourcePath").size(), c.after.size());
    }
}

// Clicking the first button drops both "/a" entries, so three rows become one. Only
// restartWatching is asked for, with no scan.
TEST_F(SettingsViewTest, RemovingAWatchedFolderRemovesEveryEqualEntryAndOnlyRestartsWatching)
{
    backend.settings().setSources({"/a", "/b", "/a"});
    // The window is built here, after the sources are set, so it starts with three rows.
    QList<QToolButton *> buttons = [&] {
        view();
        return shown<QToolButton>("removeSource");
    }();
    ASSERT_EQ(buttons.size(), 3);
    buttons.first()->click();
    EXPECT_EQ(backend.settings().sources(), QStringList{"/b"});
    EXPECT_EQ(backend.calls, QStringList{"restartWatching"});
    EXPECT_EQ(shown<QToolButton>("removeSource").size(), 1);

    // shown is called again rather than reusing the old list, because the buttons of removed rows
    // have been deleted.
    shown<QToolButton>("removeSource").first()->click();
    EXPECT_TRUE(backend.settings().sources().isEmpty());
    EXPECT_TRUE(shown<QToolButton>("removeSource").isEmpty()) << "only the two buttons are left";
}

// The cases run in order on one window. A cancel and a refused home folder leave the library as it
// was. Only a folder that is taken writes the setting and asks for restartWatching and then scan,
// in that order.
TEST_F(SettingsViewTest, ChoosingTheLibraryFolder)
{
    const QString before = backend.settings().libraryRoot();
    const QString chosen = home.path("Shots");
    struct Case {
        const char *what;
        std::optional<QString> picked;
        QString after;
        QStringList calls;
        int refusals;
    };
    const Case cases[] = {
        {"cancel changes nothing", std::nullopt, before, {}, 0},
        {"the home folder is refused", QDir::homePath(), before, {}, 1},
        {"a folder is taken, then watching restarts before the scan", chosen, chosen,
         {"restartWatching", "scan"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.calls.clear();
        dialogs.refusals.clear();
        dialogs.answers = {c.picked};
        click("chooseLibrary");
        // Every click opens the dialog whatever the answer, so the last recorded prompt is checked
        // each time.
        EXPECT_EQ(dialogs.messages.last(), "Choose the Lumbrix library folder");
        EXPECT_EQ(backend.settings().libraryRoot(), c.after);
        EXPECT_EQ(backend.calls, c.calls);
        EXPECT_EQ(dialogs.refusals.size(), c.refusals);
    }
    // After the loop, the label shows the folder taken in the last case.
    EXPECT_EQ(find<PathLabel>("libraryPath")->path(), chosen);
}

// The footer label is hidden at zero and shows the count otherwise, following the backend's
// signal. The rescan button asks for a scan and nothing else.
TEST_F(SettingsViewTest, TheFooterCountsTheShotsWaitingForTheirText)
{
    QLabel *count = find<QLabel>("ocrRemaining");
    EXPECT_TRUE(count->isHidden());
    backend.setOcrRemaining(1);
    EXPECT_FALSE(count->isHidden());
    EXPECT_EQ(count->text(), "Reading text… 1 left");
    backend.setOcrRemaining(0);
    EXPECT_TRUE(count->isHidden());

    click("rescanNow");
    EXPECT_EQ(backend.calls, QStringList{"scan"});
}

// For each checkbox, a user's click writes the setting, reaches the file on disk and asks the
// backend for the case's effect. The same value arriving from the other process only moves the
// checkbox and asks for nothing. For example, captureHotkey's two clicks record two
// applyHotkeySetting calls, while autoFile's record none.
TEST_F(SettingsViewTest, UserChangesAskTheStoreButRefreshedChangesNever)
{
    struct Case {
        const char *control;
        const char *key;
        QStringList callsOnClick;
        // A pointer to the case's Settings getter, called through .* below.
        bool (Settings::*value)() const;
    };
    const Case cases[] = {
        {"captureHotkey", "captureHotkey", {"applyHotkeySetting"}, &Settings::captureHotkey},
        {"quickFindHotkey", "quickFindHotkey", {"applyHotkeySetting"}, &Settings::quickFindHotkey},
        {"protectSensitive", "protectSensitive", {"lockSensitive"}, &Settings::protectSensitive},
        {"autoFile", "autoFile", {}, &Settings::autoFile},
        {"renameOnFile", "renameOnFile", {}, &Settings::renameOnFile},
        {"runOCR", "runOCR", {}, &Settings::runOCR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        auto *box = find<QCheckBox>(c.control);
        const bool before = (backend.settings().*c.value)();
        EXPECT_EQ(box->isChecked(), before) << "the control shows the setting";

        // The user flips it: written at once, and its effect asked for once.
        backend.calls.clear();
        box->click();
        EXPECT_EQ((backend.settings().*c.value)(), !before);
        // A fresh handle on the file shows the click was written through to disk, not just held in
        // memory.
        EXPECT_EQ(DefaultsSuite(suitePath()).value(c.key).toBool(), !before);
        EXPECT_EQ(backend.calls, c.callsOnClick);
        // Either way: flipping it back asks again.
        box->click();
        // Two clicks give twice the calls, and a case expecting none stays at zero.
        EXPECT_EQ(backend.calls.size(), c.callsOnClick.size() * 2);

        // The other process flips it: the control follows, nothing is asked.
        backend.calls.clear();
        // After the two clicks the setting is back at before, so writing !before is a real change
        // for the control to follow.
        other().setValue(c.key, !before);
        refreshFromTheOtherProcess();
        EXPECT_EQ(box->isChecked(), !before);
        EXPECT_TRUE(backend.calls.isEmpty());
    }

    // Folder lists and the library arriving from the other process rescan nothing either.
    backend.calls.clear();
    // Folder lists and the library arriving this way must not trigger restartWatching or scan,
    // though the same edits made by the user would.
    other().setValue("sources", QStringList{"/elsewhere"});
    other().setValue("libraryRoot", "/other/library");
    refreshFromTheOtherProcess();
    EXPECT_EQ(shown<QLabel>("sourcePath").size(), 1);
    EXPECT_EQ(find<PathLabel>("libraryPath")->path(), "/other/library");
    EXPECT_TRUE(backend.calls.isEmpty());
}

// The checkbox goes through the backend instead of writing Settings directly, and follows the
// backend's signal back.
TEST_F(SettingsViewTest, TheTraySwitchGoesThroughTheStore)
{
    auto *box = find<QCheckBox>("showMenuBar");
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(backend.calls, QStringList{"setShowMenuBar 0"});
    backend.setShowMenuBar(true);
    EXPECT_TRUE(box->isChecked());
}

// Add stays disabled for empty or blank text. Names are trimmed and sorted with digit runs
// compared by value, and the field clears after every add, a refused duplicate included. Removing
// a project that a rule names leaves the rule untouched, and its picker then has no current item.
TEST_F(SettingsViewTest, AddingAndRemovingProjects)
{
    auto *field = find<QLineEdit>("newProject");
    auto *add = find<QPushButton>("addProject");
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(add->isEnabled()) << "blank";
    field->clear();

    QTest::keyClicks(field, "  P 10 ");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, "P 9");
    add->click();
    QTest::keyClicks(field, "P 9");
    add->click();
    EXPECT_TRUE(field->text().isEmpty()) << "cleared after a duplicate too";
    EXPECT_EQ(backend.settings().projects(), (QStringList{"P 9", "P 10"}));
    EXPECT_EQ(shown<QLabel>("projectName").size(), 2);

    // A rule naming a project keeps it when the project is removed, and the
    // picker shows a blank for it instead of rewriting it.
    AutomationRule rule;
    rule.project = "P 10";
    backend.settings().setAutomationRules({rule});
    QCoreApplication::processEvents();
    // last() is the row for P 10, because rows follow the sorted order P 9, P 10.
    shown<QToolButton>("projectRemove").last()->click();
    EXPECT_EQ(backend.settings().projects(), QStringList{"P 9"});
    EXPECT_EQ(backend.settings().automationRules(), QList<AutomationRule>{rule});
    auto *picker = find<QComboBox>("ruleProject");
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->count(), 2) << "None and P 9";
}

// Return behaves like the Add button, but a blank name is neither added nor cleared from the
// field, unlike a duplicate.
TEST_F(SettingsViewTest, ReturnInTheNewProjectFieldAddsTheProject)
{
    auto *field = find<QLineEdit>("newProject");
    QTest::keyClicks(field, "  Receipts ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(backend.settings().projects(), QStringList{"Receipts"});
    EXPECT_TRUE(field->text().isEmpty());

    // A blank name is not added, and the field keeps what was typed.
    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(backend.settings().projects(), QStringList{"Receipts"});
    EXPECT_EQ(field->text(), "   ");
}

// Apply starts disabled with no rules and becomes enabled once one exists, even with every rule
// off. Text edits are written only when editing finishes, and closing the window writes any
// unfinished edit. Removal goes by id and keeps the surviving rule's editor object.
TEST_F(SettingsViewTest, RulesAreAddedEditedInPlaceAndRemovedById)
{
    auto *apply = find<QPushButton>("applyRules");
    EXPECT_FALSE(apply->isEnabled());
    click("addRule");
    click("addRule");
    const QList<AutomationRule> rules = backend.settings().automationRules();
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].name, "New Rule");
    EXPECT_TRUE(rules[0].enabled);

    // Apply stays enabled when every rule is off.
    QList<RuleEditor *> editors = shown<RuleEditor>("ruleEditor");
    ASSERT_EQ(editors.size(), 2);
    editors[0]->findChild<QCheckBox *>("ruleEnabled")->click();
    editors[1]->findChild<QCheckBox *>("ruleEnabled")->click();
    EXPECT_FALSE(backend.settings().automationRules()[0].enabled);
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(backend.calls, QStringList{"applyAutomationRules"});

    // Typing writes nothing until the field's editing finishes, and the field
    // keeps the focus meanwhile: the editor is not rebuilt.
    window->activateWindow();
    auto *text = editors[1]->findChild<QLineEdit *>("ruleContainsText");
    // Expanded so the field can take focus, then checked again afterwards to show the editor was
    // not rebuilt in its collapsed state.
    editors[1]->setExpanded(true);
    // Focus only takes when the window is active, hence activateWindow above. Return then finishes
    // the editing.
    text->setFocus();
    QTest::keyClicks(text, "Screenshot");
    EXPECT_TRUE(backend.settings().automationRules()[1].containsText.isEmpty());
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(backend.settings().automationRules()[1].containsText, "Screenshot");
    // Comparing pointer lists shows that the same editor objects survived the write.
    EXPECT_EQ(shown<RuleEditor>("ruleEditor"), editors) << "the same editors";
    EXPECT_TRUE(editors[1]->isExpanded());

    // Closing the window hands on what is still being typed.
    auto *name = editors[0]->findChild<QLineEdit *>("ruleName");
    // setText does not emit editingFinished, so only the close can hand this text on.
    name->setText("Receipts");
    window->close();
    EXPECT_EQ(backend.settings().automationRules()[0].name, "Receipts");
    // Shown again, because the later shown() calls count only widgets visible relative to the
    // window.
    window->show();

    // Removal is by id: the other rule stays, with its editor.
    const QUuid kept = backend.settings().automationRules()[1].id;
    editors[0]->findChild<QPushButton *>("ruleRemove")->click();
    ASSERT_EQ(backend.settings().automationRules().size(), 1);
    EXPECT_EQ(backend.settings().automationRules()[0].id, kept);
    EXPECT_EQ(shown<RuleEditor>("ruleEditor"), QList<RuleEditor *>{editors[1]});
}

// A rule naming a project that is not listed shows no current item, and refreshing the options
// keeps its value. Only activated, the signal for a user's pick, writes the setting. Index 2 is
// "Beta" after the leading None entry, and index 0, None, writes an empty project.
TEST_F(SettingsViewTest, TheProjectPickerWritesOnlyTheUsersChoice)
{
    backend.settings().setProjects({"Alpha", "Beta"});
    AutomationRule rule;
    rule.project = "Gone";
    backend.settings().setAutomationRules({rule});
    auto *picker = find<QComboBox>("ruleProject");
    EXPECT_EQ(picker->currentIndex(), -1);

    // New options arrive: the value matching none of them stays.
    backend.settings().setProjects({"Alpha", "Beta", "Gamma"});
    EXPECT_EQ(backend.settings().automationRules()[0].project, "Gone");
    // Four entries, None and the three projects, with no entry for the vanished name.
    EXPECT_EQ(picker->count(), 4);

    // activated is emitted directly, as a user's pick would emit it, because setCurrentIndex does
    // not emit activated.
    emit picker->activated(2);
    EXPECT_EQ(backend.settings().automationRules()[0].project, "Beta");
    emit picker->activated(0);
    EXPECT_EQ(backend.settings().automationRules()[0].project, "");
}

// With the form taller than a small window, the wheel over an unfocused picker must scroll the
// form and leave the rule's project alone. Once the picker has focus, the wheel changes its value
// and the form stays where it is.
TEST_F(SettingsViewTest, TheWheelOverAnUnfocusedPickerScrollsTheFormAndChangesNothing)
{
    backend.settings().setProjects({"P 9", "P 10"});
    AutomationRule rule;
    rule.project = "P 9";
    backend.settings().setAutomationRules({rule});
    view();
    // Small enough that the expanded rule makes the form taller than the window.
    window->resize(560, 360);
    click("ruleDisclosure");
    auto *picker = find<QComboBox>("ruleProject");
    QCoreApplication::processEvents();
    ASSERT_TRUE(picker->isVisible());
    // Walks up from the picker to the nearest enclosing scroll area.
    auto *scroll = picker->parentWidget();
    while (scroll && !qobject_cast<QScrollArea *>(scroll))
        scroll = scroll->parentWidget();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = static_cast<QScrollArea *>(scroll)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form must be taller than its window";
    // Scrolled so that the picker is in view, with room left to scroll on.
    static_cast<QScrollArea *>(scroll)->ensureWidgetVisible(picker);
    // Clamped to one below the maximum, so a further downward notch still has room to move the
    // bar.
    bar->setValue(std::min(bar->value(), bar->maximum() - 1));
    const int offset = bar->value();
    const int index = picker->currentIndex();

    QWidget *viewport = static_cast<QScrollArea *>(scroll)->viewport();
    // As the window system's wheel goes: to the widget under the pointer,
    // then, while ignored, on to the scroll area (which Qt does only for
    // events that came from the window system).
    const auto wheel = [picker, viewport](int steps) {
        const QPointF at = QRectF(picker->rect()).center();
        const QPointF global = picker->mapToGlobal(at);
        // An angle delta of -120 per step is one downward notch per step. The final false marks
        // the event as not inverted.
        QWheelEvent event(at, global, QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &event);
        // If the picker accepted the event it used it. Otherwise the event is forwarded, as the
        // window system would forward it.
        if (event.isAccepted())
            return;
        QWheelEvent onward(viewport->mapFromGlobal(global), global, QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &onward);
    };
    // Both ways round: whichever way the form moves, the rule keeps its project.
    wheel(1);
    // The steps 1, -2 and 1 add up to zero, so the form ends where it began and only the picker
    // could have changed.
    wheel(-2);
    wheel(1);
    EXPECT_EQ(picker->currentIndex(), index);
    EXPECT_EQ(backend.settings().automationRules()[0].project, "P 9");
    // One more downward notch, which must push the bar past its starting offset.
    wheel(1);
    EXPECT_GT(bar->value(), offset) << "the form scrolls";
    EXPECT_FALSE(picker->hasFocus()) << "the wheel gives no focus";

    // Once the user has chosen the picker, the wheel is its own.
    window->activateWindow();
    picker->setFocus();
    // Focus may not be granted if the platform does not activate the window, so this part runs
    // only when the picker actually has focus.
    if (picker->hasFocus()) {
        const int before = bar->value();
        wheel(1);
        // One notch down moves from P 9 to the next entry, P 10.
        EXPECT_EQ(backend.settings().automationRules()[0].project, "P 10");
        EXPECT_EQ(bar->value(), before);
    }
}

// The passphrase field masks its text and asks input methods for no prediction. Sync now needs
// both a folder and a passphrase. A run passes the exact text to syncEncrypted, then clears the
// field and disables the button, and closing the window clears a passphrase that was never used.
TEST_F(SettingsViewTest, ThePassphraseServesOneRun)
{
    auto *field = find<QLineEdit>("syncPassphrase");
    auto *syncNow = find<QPushButton>("syncNow");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));

    QTest::keyClicks(field, "correct horse");
    EXPECT_FALSE(syncNow->isEnabled()) << "no folder";
    backend.settings().setSyncRoot(home.path("vault"));
    EXPECT_TRUE(syncNow->isEnabled());

    syncNow->click();
    // RecordingBackend stores its own copy, so the call still shows the text as it was passed
    // before the field was cleared.
    EXPECT_EQ(backend.calls, QStringList{"syncEncrypted correct horse"});
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(syncNow->isEnabled());

    // Closing the window forgets a passphrase typed and not used.
    QTest::keyClicks(field, "another secret");
    window->close();
    EXPECT_TRUE(field->text().isEmpty());
}

// Each refused folder is queued and clicked while the sync root stays vault, with one refusal
// recorded per folder. A folder apart from all the others is then taken. A cancel clears the
// setting and removes its key from the file, the label reads "Not configured", and the backend is
// never called.
TEST_F(SettingsViewTest, ChoosingTheSyncFolder)
{
    const QString library = home.path("Library");
    QDir().mkpath(library);
    backend.settings().setLibraryRoot(library);
    const QString vault = home.path("vault");
    backend.settings().setSyncRoot(vault);

    const QString watched = home.path("Desktop");
    QDir().mkpath(watched);
    backend.settings().setSources({watched});

    // ".." after a link leads above where the link leads, not back beside it.
    QDir().mkpath(library + "/2024");
    // Through this link, into-library/../Vault resolves to a folder inside the library.
    ASSERT_TRUE(QFile::link(library + "/2024", home.path("into-library")));

    // A folder that is, holds or lies inside the library or a watched folder
    // is refused and the folder kept.
    const QString refusedFolders[] = {library, home.root(), library + "/Vault", watched, watched + "/Vault",
                                      home.path("into-library/../Vault")};
    for (const QString &refused : refusedFolders) {
        dialogs.answers = {refused};
        click("chooseSyncFolder");
        EXPECT_EQ(backend.settings().syncRoot(), vault) << refused.toStdString();
    }
    // One refusal per refused folder, and none for the folder accepted below.
    EXPECT_EQ(dialogs.refusals.size(), qsizetype(std::size(refusedFolders)));
    EXPECT_EQ(dialogs.messages.last(), "Choose a Nextcloud, Dropbox, or shared sync folder");

    dialogs.answers = {home.path("elsewhere")};
    click("chooseSyncFolder");
    EXPECT_EQ(backend.settings().syncRoot(), home.path("elsewhere"));

    // Cancelling clears the folder.
    dialogs.answers = {std::nullopt};
    click("chooseSyncFolder");
    EXPECT_TRUE(backend.settings().syncRoot().isEmpty());
    // A cancel removes the key from the file rather than storing an empty value.
    EXPECT_FALSE(DefaultsSuite(suitePath()).contains("syncRoot"));
    EXPECT_EQ(find<PathLabel>("syncPath")->path(), "Not configured");
    EXPECT_TRUE(backend.calls.isEmpty());
}

// The window opens at 600 by 650, has no maximize button but does have a close button, and is
// hidden by Escape.
TEST_F(SettingsViewTest, TheWindowHasAFixedFrameAndClosesWithEscape)
{
    view();
    EXPECT_EQ(window->size(), QSize(600, 650));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    window->activateWindow();
    // Both calls make this window the active one before Escape is sent.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// The first present centres the window horizontally over its origin and keeps its top on screen.
// After a manual move and a close, the next present restores that position instead of centring
// again.
TEST_F(SettingsViewTest, TheWindowOpensCentredOverItsOriginThenWhereItWasLeft)
{
    // The offscreen screen is shorter than the window: it is centred across
    // and kept whole on the screen down.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget origin;
    origin.setGeometry(screen.left() + 40, screen.top(), 700, 500);
    origin.show();
    SettingsWindow settings(backend, dialogs);
    settings.present(&origin);
    // Within the few pixels a window frame adds.
    EXPECT_NEAR(settings.geometry().center().x(), origin.geometry().center().x(), 4);
    // The top is kept on screen even though the window is taller than the available height.
    EXPECT_GE(settings.geometry().top(), screen.top());

    // The position set here is the one the next present must restore.
    settings.move(40, 30);
    settings.close();
    settings.present(&origin);
    EXPECT_EQ(settings.pos(), QPoint(40, 30));
}

// The section headings must come in this order, and the effective line must match exactly. The
// view opens at 620 by 600, and its Done button is the default button and hides the view when
// clicked.
TEST(PrivacyPolicyView, SectionsInOrderAtAFixedSize)
{
    const QStringList headings = [] {
        QStringList list;
        for (const PrivacyPolicyView::Section &section : PrivacyPolicyView::sections())
            list << section.heading;
        return list;
    }();
    EXPECT_EQ(headings, (QStringList{"Your screenshots stay on your computer", "On-device recognition",
                                     "Optional encrypted sync", "Software updates", "No advertising or analytics",
                                     "Control and deletion", "Contact"}));
    EXPECT_EQ(PrivacyPolicyView::effectiveLine(), "Effective: September 24, 2026");

    PrivacyPolicyView view;
    view.show();
    EXPECT_EQ(view.size(), QSize(620, 600));
    auto *done = view.findChild<QPushButton *>("done");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isDefault());
    done->click();
    EXPECT_FALSE(view.isVisible());
}

} // namespace
