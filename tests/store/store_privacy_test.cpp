// The privacy gate with a fake authenticator, and re-locking.
#include <QElapsedTimer>

#include "store_fixture.h"

using namespace store_testing;
using Outcome = OwnerAuthenticator::Outcome;

class PrivacyTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();
    qint64 plainID = 0, secretID = 0, otherSecretID = 0;
    int ran = 0;

    void SetUp() override
    {
        Database &db = store->database();
        plainID = insert(db, "/f", {.name = "plain.png", .date = noon});
        secretID = insert(db, "/f", {.name = "secret.png", .date = noon - 1, .ocr = "key", .sensitive = {"apiKey"},
                                     .appName = "Vault", .trusted = true});
        otherSecretID = insert(db, "/f", {.name = "secret2.png", .date = noon - 2, .ocr = "pw", .sensitive = {"password"},
                                          .appName = "Vault", .trusted = true});
        store->reload();
    }
    Shot plain() { return shotWithID(*store, plainID); }
    Shot secret() { return shotWithID(*store, secretID); }
    Shot otherSecret() { return shotWithID(*store, otherSecretID); }
    std::function<void()> action()
    {
        return [this] { ++ran; };
    }
};

TEST_F(PrivacyTest, RunsAtOnceWhenNothingIsProtected)
{
    store->withAccess({}, action());
    store->withAccess({plain()}, action());
    EXPECT_EQ(ran, 2);
    store->settings().setProtectSensitive(false);
    store->withAccess({secret(), otherSecret()}, action());
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(env.authenticator->requests, 0);
}

TEST_F(PrivacyTest, MixedListAsksOnceAndUnlocksOnlyTheProtected)
{
    QSet<qint64> unlockedWhenRun;
    QStringList groupWhenRun;
    store->withAccess({plain(), secret()}, [&] {
        ++ran;
        unlockedWhenRun = store->unlockedSensitiveIDs();
        for (const ContentGroupCount &entry : store->contentGroups())
            groupWhenRun.append(entry.group.title);
    });
    EXPECT_EQ(env.authenticator->requests, 1);
    EXPECT_EQ(ran, 0);
    env.authenticator->answer(Outcome::granted);
    EXPECT_EQ(ran, 0); // the reply is handled on the main thread, later
    settle();
    EXPECT_EQ(ran, 1);
    // Unlocked and reloaded before the action ran.
    EXPECT_EQ(unlockedWhenRun, QSet<qint64>{secretID});
    EXPECT_EQ(groupWhenRun, QStringList{"Vault"});
    EXPECT_FALSE(store->isProtected(secret()));
    EXPECT_TRUE(store->isProtected(otherSecret()));

    // Unlocked already: runs at once, until the application loses focus.
    store->withAccess({secret()}, action());
    EXPECT_EQ(ran, 2);
    env.resign();
    settle();
    store->withAccess({secret()}, action());
    EXPECT_EQ(env.authenticator->requests, 2);
}

TEST_F(PrivacyTest, CannotEvaluate)
{
    env.authenticator->available = false;
    store->withAccess({secret()}, action());
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(env.authenticator->requests, 0);
    EXPECT_EQ(store->status(), QStringLiteral("Cannot unlock sensitive previews on this computer"));
}

TEST_F(PrivacyTest, ReplyOutcomes)
{
    struct Case {
        Outcome outcome;
        QString status;
    };
    for (const Case &c : {Case{Outcome::denied, "Sensitive preview remains locked"},
                          Case{Outcome::unavailable, "Cannot unlock sensitive previews on this computer"}}) {
        store->withAccess({secret()}, action());
        env.authenticator->answer(c.outcome);
        settle();
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(store->status(), c.status);
        EXPECT_TRUE(store->unlockedSensitiveIDs().isEmpty());
    }
}

TEST_F(PrivacyTest, ARefusalsStatusGoesOnceALaterUnlockSucceeds)
{
    for (const Outcome refusal : {Outcome::denied, Outcome::unavailable}) {
        store->withAccess({secret()}, action());
        env.authenticator->answer(refusal);
        settle();
        ASSERT_FALSE(store->status().isEmpty());

        store->withAccess({secret()}, action());
        env.authenticator->answer(Outcome::granted);
        settle();
        EXPECT_EQ(store->status(), "") << "the refusal went with its cause";
        store->lockSensitive();
    }
    // Any other status stays: only a refusal's cause went.
    store->setStatus("Copied text");
    store->withAccess({secret()}, action());
    env.authenticator->answer(Outcome::granted);
    settle();
    EXPECT_EQ(store->status(), "Copied text");
}

TEST_F(PrivacyTest, StoreGoneBeforeTheReply)
{
    store->withAccess({secret()}, action());
    store.reset();
    env.authenticator->answer(Outcome::granted);
    settle();
    EXPECT_EQ(ran, 0);
}

TEST_F(PrivacyTest, LosingFocusWhileAskingDoesNotLockWhileTheFocusComesBack)
{
    store->withAccess({secret()}, action());
    // The authentication dialog takes the focus and gives it back when it closes.
    env.active = false;
    env.resign();
    settle();
    env.active = true;
    env.authenticator->answer(Outcome::granted);
    settle();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(store->unlockedSensitiveIDs().contains(secretID));
    // Once the answer is handled, losing the focus locks again.
    env.resign();
    settle();
    EXPECT_TRUE(store->unlockedSensitiveIDs().isEmpty());
}

TEST_F(PrivacyTest, AnAnswerHandledWhileTheApplicationIsNotActiveLocksAtOnce)
{
    // Without the wait for the focus to come back, which the next test covers.
    store->reactivationWaitMs = 0;
    struct Case {
        const char *name;
        Outcome outcome;
        bool focusLostWhileAsking;
        bool lockedAfterwards;
        int ran;
    };
    const Case cases[] = {
        {"granted, focus lost while asking", Outcome::granted, true, true, 1},
        {"granted, focus never came", Outcome::granted, false, true, 1},
        {"denied, focus lost while asking", Outcome::denied, true, true, 0},
        {"denied, no focus loss seen", Outcome::denied, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ran = 0;
        env.active = true;
        store->lockSensitive();
        // Something unlocked earlier, to see whether the answer's handling locks.
        store->withAccess({otherSecret()}, action());
        env.authenticator->answer(Outcome::granted);
        settle();
        ASSERT_TRUE(store->unlockedSensitiveIDs().contains(otherSecretID));
        ran = 0;

        bool unlockedWhenRun = false;
        store->withAccess({secret()}, [&] {
            ++ran;
            unlockedWhenRun = store->unlockedSensitiveIDs().contains(secretID);
        });
        env.active = false;
        if (c.focusLostWhileAsking) {
            env.resign();
            settle();
            EXPECT_TRUE(store->unlockedSensitiveIDs().contains(otherSecretID)) << "not while asking";
        }
        env.authenticator->answer(c.outcome);
        settle();
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(unlockedWhenRun, c.ran == 1) << "the action runs unlocked, then everything locks";
        EXPECT_EQ(store->unlockedSensitiveIDs().isEmpty(), c.lockedAfterwards);
    }
}

TEST_F(PrivacyTest, AnUnlockWaitsBrieflyForTheFocusToComeBack)
{
    store->reactivationWaitMs = 150;
    struct Case {
        const char *name;
        bool focusReturns;
        bool lockedAfterwards;
    };
    for (const Case c : {Case{"the agent gives the focus back late", true, false},
                         Case{"the focus never comes back", false, true}}) {
        SCOPED_TRACE(c.name);
        env.active = true;
        store->lockSensitive();
        ran = 0;
        store->withAccess({secret()}, action());
        env.active = false;
        env.authenticator->answer(Outcome::granted);
        settle();
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(store->unlockedSensitiveIDs().contains(secretID)) << "not at once";
        if (c.focusReturns)
            env.active = true;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(store->unlockedSensitiveIDs().isEmpty(), c.lockedAfterwards);
    }
}

TEST_F(PrivacyTest, TwoPendingGatesEachUnlockTheirOwn)
{
    auto first = std::make_shared<FakeAuthenticator>();
    store->withAccess({secret()}, action());
    auto firstReply = std::move(env.authenticator->pendingReply);
    store->withAccess({otherSecret()}, action());
    env.authenticator->answer(Outcome::granted);
    settle();
    EXPECT_EQ(store->unlockedSensitiveIDs(), QSet<qint64>{otherSecretID});
    firstReply(Outcome::denied);
    settle();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(store->unlockedSensitiveIDs(), QSet<qint64>{otherSecretID});
}

TEST_F(PrivacyTest, RelockClosesPinsAndPreviewAndClearsStatus)
{
    store->settings().setProtectSensitive(false);
    store->setStatus("Copied text");
    store->lockSensitive();
    QList<qint64> unpinned = env.pins->unpinned;
    std::sort(unpinned.begin(), unpinned.end());
    QList<qint64> expected{secretID, otherSecretID};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unpinned, expected);
    EXPECT_EQ(env.preview->closed, 1);
    EXPECT_EQ(store->status(), QString());
}

TEST_F(PrivacyTest, RelockLeavesAGroupThatVanished)
{
    store->withAccess({secret(), otherSecret()}, action());
    env.authenticator->answer(Outcome::granted);
    settle();
    ASSERT_EQ(store->contentGroups().size(), 1);
    store->setFilter(Filter::content("app:vault", "Vault"));
    store->lockSensitive();
    EXPECT_EQ(store->filter(), Filter::all());

    // A group that is still there keeps the filter.
    insert(store->database(), "/f", {.name = "mail.png", .appName = "Mail", .trusted = true});
    store->reload();
    store->setFilter(Filter::content("app:mail", "Mail"));
    store->lockSensitive();
    EXPECT_EQ(store->filter(), Filter::content("app:mail", "Mail"));
}
