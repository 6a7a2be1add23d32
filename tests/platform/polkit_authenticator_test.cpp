// Owner authentication through polkit: what a reply means, and a session
// without a reachable authority.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/polkit_authenticator.h"

using Outcome = OwnerAuthenticator::Outcome;

TEST(PolkitAuthenticatorTest, ReplyMeaning)
{
    struct Case {
        bool authorized;
        bool challenge;
        Outcome outcome;
    };
    // Authorization gives granted whatever the challenge flag says. Without authorization, a
    // challenge means unavailable and no challenge means denied.
    for (const Case &c : {Case{true, false, Outcome::granted}, Case{true, true, Outcome::granted},
                          Case{false, false, Outcome::denied},
                          // Authentication was possible, yet no agent asked the user.
                          Case{false, true, Outcome::unavailable}}) {
        EXPECT_EQ(PolkitAuthenticator::outcomeOf(c.authorized, c.challenge), c.outcome);
    }
}

TEST(PolkitAuthenticatorTest, WithoutABusNothingCanBeAsked)
{
    // A connection made by name to a bus that was never connected, so no polkit authority can be
    // reached.
    PolkitAuthenticator authenticator(QDBusConnection(QStringLiteral("lumbrix-test-no-bus")));
    EXPECT_FALSE(authenticator.canEvaluate());
    std::optional<Outcome> outcome;
    authenticator.authenticate(QStringLiteral("Reveal sensitive screenshot content"),
                               [&](Outcome o) { outcome = o; });
    EXPECT_FALSE(outcome); // never answered at once
    // Up to three event rounds give the deferred answer time to arrive.
    for (int i = 0; i < 3 && !outcome; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(outcome, Outcome::unavailable);
}

TEST(PolkitAuthenticatorTest, ShippedPolicyAsksForTheUsersOwnPassword)
{
    // The shipped policy is found two levels above the test data folder.
    QFile policy(QDir::cleanPath(QStringLiteral(LUMBRIX_TEST_DATA "/../../data/polkit/com.kavelmorrin.lumbrix.policy")));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    const QByteArray text = policy.readAll();
    EXPECT_TRUE(text.contains(QByteArray("<action id=\"") + PolkitAuthenticator::actionId + "\">"));
    // Exactly one action lets an active user in only after authenticating as themselves, and no
    // allow element grants yes outright.
    EXPECT_EQ(text.count("<allow_active>auth_self</allow_active>"), 1);
    EXPECT_FALSE(text.contains("yes</allow"));
}
