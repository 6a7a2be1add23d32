// The inspector's lock on a real X server, where the primary selection exists:
// text of a shot selected before the lock must not stay pasteable after it.
#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include "inspector/inspector_view.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"
#include "support/own_x_session.h"

using namespace store_testing;
using Outcome = OwnerAuthenticator::Outcome;

namespace {

// Binding this reference at namespace scope calls ownXSession while the program's globals are
// initialised, so the X session is set up before any test body runs.
const std::string &selectionTestDisplay = testing_support::ownXSession();

} // namespace

class InspectorSelectionX11 : public ActionsTest {};

TEST_F(InspectorSelectionX11, TheLockGivesUpThePrimarySelectionThisProcessOwns)
{
    // The primary selection exists only on the xcb platform, so the test stops here rather than
    // passing without checking anything on another platform.
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());

    auto store = makeActionStore();
    store->settings().setProtectSensitive(true);
    InspectorView view(*store, [](const Shot &) {});
    view.resize(320, 900);
    view.show();
    const qint64 id = insert(store->database(), folder, {.name = "secret.png", .ocr = "hunter2", .sensitive = {"Password"}});
    store->reload();
    store->withAccess({shotWithID(*store, id)}, {});
    // The authenticator's granted answer unlocks the sensitive shot, so once the view is flushed
    // it shows the shot instead of the lock panel.
    env.authenticator->answer(Outcome::granted);
    settle();
    store->setSelection({id});
    view.flush();
    ASSERT_FALSE(view.showsLockPanel());

    clipboard->setText(QStringLiteral("hunter2"), QClipboard::Selection);
    // Owning the selection goes through the X server and does not happen at once, so the test
    // polls for ownership before it checks the text.
    ASSERT_TRUE(testing_support::waitFor([&] { return clipboard->ownsSelection(); }));
    ASSERT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("hunter2"));
    store->lockSensitive();
    view.flush();
    ASSERT_TRUE(view.showsLockPanel());
    // After the lock, the process must no longer own the selection and the text must be gone, not
    // merely hidden behind the lock panel.
    EXPECT_FALSE(clipboard->ownsSelection());
    EXPECT_TRUE(clipboard->text(QClipboard::Selection).isEmpty());
}
