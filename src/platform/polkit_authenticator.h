// Owner authentication through polkit: our action asks for the user's own
// password (auth_self), the session's authentication agent shows the dialog.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include "platform/owner_authenticator.h"

class PolkitAuthenticator : public OwnerAuthenticator {
public:
    // The action of the shipped policy file.
    static constexpr char actionId[] = "com.kavelmorrin.lumbrix.reveal-sensitive";

    explicit PolkitAuthenticator(QDBusConnection bus = QDBusConnection::systemBus());
    ~PolkitAuthenticator() override;

    bool canEvaluate() override;
    void authenticate(const QString &reason, std::function<void(Outcome)> reply) override;

    // What a CheckAuthorization result means for the gate.
    static Outcome outcomeOf(bool isAuthorized, bool isChallenge);

private:
    QDBusConnection m_bus;
    // Replies are delivered through this object, which lives on the main thread.
    QObject *m_receiver;
};
