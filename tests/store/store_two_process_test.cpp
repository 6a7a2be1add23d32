// Two stores over one catalogue and one defaults suite, as the main
// application and the companion.
#include "store_fixture.h"

using namespace store_testing;

TEST_F(StoreTest, EachProcessSeesTheOthersCommitsAfterReload)
{
    DefaultsSuite companionSuite(suitePath);
    Environment companionEnv;
    auto window = makeStore();
    StoreDependencies deps = dependencies(&companionSuite, &companionEnv);
    deps.isMenuBarHelper = true;
    Store companion(std::move(deps));

    const qint32 before = window->database().dataVersion();
    insert(companion.database(), "/f", {.name = "a.png"});
    companion.reload();
    EXPECT_EQ(companion.shots().size(), 1);
    EXPECT_TRUE(window->shots().isEmpty());
    // The window's connection sees that someone else wrote.
    EXPECT_NE(window->database().dataVersion(), before);
    window->reload();
    EXPECT_EQ(window->shots().size(), 1);

    // Unlocks belong to one process.
    window->database().setOCR(window->shots().first().id, "pw", {"password"});
    window->reload();
    companion.reload();
    window->withAccess({window->shots().first()}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    EXPECT_FALSE(window->isProtected(window->shots().first()));
    EXPECT_TRUE(companion.isProtected(companion.shots().first()));
}
