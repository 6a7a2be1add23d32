// Asks the owner of the account to prove who they are before something private
// is shown. The password never passes through this program: the desktop's own
// authentication agent asks for it.
#pragma once

#include <QString>

#include <functional>

class OwnerAuthenticator {
public:
    enum class Outcome {
        granted,
        denied,      // cancelled, wrong password, any refusal
        unavailable, // nobody to ask: no authority, or no agent to ask with
    };

    virtual ~OwnerAuthenticator() = default;
    // Whether a request can be made at all (an authority is reachable).
    virtual bool canEvaluate() = 0;
    // Starts a request; `reply` runs once, later, on the main thread.
    virtual void authenticate(const QString &reason, std::function<void(Outcome)> reply) = 0;
};
