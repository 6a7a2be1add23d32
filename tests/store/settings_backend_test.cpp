// The settings window's seam on the real store: the count of shots still
// waiting for their text follows the catalogue, whichever process reads them.
#include <QSignalSpy>

#include "core/settings.h"
#include "maintenance/settings_backend.h"
#include "store_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

TEST_F(StoreTest, TheWaitingTextCountFollowsABacklogTheOtherProcessReads)
{
    auto store = makeStore();
    store->settings().setRunOCR(true);
    QList<qint64> ids;
    for (const char *name : {"a.png", "b.png", "c.png"})
        ids << insert(store->database(), home.library(), {QString::fromUtf8(name)});
    insert(store->database(), home.library(), {"read.png", noon, false, "already read"});
    store->reload();

    StoreSettingsBackend backend(*store);
    QSignalSpy changed(&backend, &SettingsBackend::ocrRemainingChanged);
    ASSERT_TRUE(waitFor([&] { return backend.ocrRemaining() == 3; }));
    EXPECT_GE(changed.size(), 1);

    // The companion reads two of them; this process sees it at its next reload.
    {
        auto other = Database::open(cataloguePath);
        ASSERT_TRUE(other);
        other->setOCR(ids[0], QStringLiteral("text"), {});
        other->setOCR(ids[1], QString(), {});
    }
    store->reload();
    ASSERT_TRUE(waitFor([&] { return backend.ocrRemaining() == 1; }));
    EXPECT_EQ(store->ocrRemaining(), 0) << "this process read none of them";

    // With recognition off nothing is being read.
    store->settings().setRunOCR(false);
    EXPECT_TRUE(waitFor([&] { return backend.ocrRemaining() == 0; }));
}
