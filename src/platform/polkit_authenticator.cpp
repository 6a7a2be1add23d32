/*
 * Asks the system's polkit authority over D-Bus whether this process may perform the action named
 * by actionId, letting the session's authentication agent prompt the user, and turns the answer
 * into an Outcome. The subject and result are marshalled by hand as the authority's (sa{sv}) and
 * (bba{ss}) structures, which registerTypes makes known to Qt's D-Bus layer before any call.
 * authenticate sends CheckAuthorization asynchronously and delivers the answer through m_receiver,
 * which owns each call's watcher, so destroying the authenticator drops an unanswered request.
 * canEvaluate only checks, with a blocking call, that the authority's name is registered on the
 * bus.
 */
#include "platform/polkit_authenticator.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.PolicyKit1");
const QString path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString interfaceName = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
// Passed as the flags argument; without it polkit does not prompt and answers a check that needs a
// password with a challenge.
constexpr uint allowUserInteraction = 0x1;
// The user may take a while to type; a request that outlives this is refused.
constexpr int replyTimeoutMs = 10 * 60 * 1000;

// The subject of a check: this process, by its name on the bus (no pid reuse race).
struct PolkitSubject {
    QString kind;
    // Holds one entry, "name", set to the connection's unique bus name.
    QVariantMap details;
};

struct PolkitResult {
    bool isAuthorized = false;
    bool isChallenge = false;
    QMap<QString, QString> details;
};

// Field order must match the authority's subject structure: a string, then a string-to-variant
// map.
QDBusArgument &operator<<(QDBusArgument &argument, const PolkitSubject &subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitSubject &subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const PolkitResult &result)
{
    argument.beginStructure();
    argument << result.isAuthorized << result.isChallenge << result.details;
    argument.endStructure();
    return argument;
}

// Reads in the same order the authority sends: authorized, challenge, then the details map.
const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitResult &result)
{
    argument.beginStructure();
    argument >> result.isAuthorized >> result.isChallenge >> result.details;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // A function-local static runs the lambda once, however many authenticators are built or on
    // whichever thread.
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<PolkitSubject>();
        qDBusRegisterMetaType<PolkitResult>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Lets both structures travel inside QVariant and QDBusPendingReply.
Q_DECLARE_METATYPE(PolkitSubject)
Q_DECLARE_METATYPE(PolkitResult)

PolkitAuthenticator::PolkitAuthenticator(QDBusConnection bus)
    : m_bus(std::move(bus)), m_receiver(new QObject)
{
    registerTypes();
}

PolkitAuthenticator::~PolkitAuthenticator()
{
    // Pending replies die with their receiver and are never delivered.
    delete m_receiver;
}

bool PolkitAuthenticator::canEvaluate()
{
    // Without a connection or its bus interface there is nothing to query, so no check is
    // possible.
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(service);
    return registered.isValid() && registered.value();
}

// For example (true, anything) gives granted, (false, true) unavailable, and (false, false)
// denied.
PolkitAuthenticator::Outcome PolkitAuthenticator::outcomeOf(bool isAuthorized, bool isChallenge)
{
    if (isAuthorized)
        return Outcome::granted;
    // A challenge that comes back unanswered means no agent could ask the user.
    return isChallenge ? Outcome::unavailable : Outcome::denied;
}

void PolkitAuthenticator::authenticate(const QString &reason, std::function<void(Outcome)> reply)
{
    // The agent shows the action's message from the policy file, which says
    // the same as `reason`: polkit takes no details from callers that are not root.
    Q_UNUSED(reason);
    if (!m_bus.isConnected()) {
        // Queued so that reply is never called from inside authenticate, only later through
        // m_receiver's event loop.
        QMetaObject::invokeMethod(m_receiver, [reply] { reply(Outcome::unavailable); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interfaceName,
                                                          QStringLiteral("CheckAuthorization"));
    PolkitSubject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), m_bus.baseService()}}};
    const QMap<QString, QString> details;
    // Arguments in CheckAuthorization's order: subject, action id, details, flags, and an empty
    // cancellation id.
    message << QVariant::fromValue(subject) << QString::fromLatin1(actionId) << QVariant::fromValue(details)
            << allowUserInteraction << QString();

    const QDBusPendingCall call = m_bus.asyncCall(message, replyTimeoutMs);
    // Parented to m_receiver, so deleting the receiver destroys the watcher and its callback never
    // runs.
    auto *watcher = new QDBusPendingCallWatcher(call, m_receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_receiver,
                     [reply](QDBusPendingCallWatcher *finished) {
                         // Deferred, because deleting the watcher inside its own finished signal
                         // is not allowed.
                         finished->deleteLater();
                         const QDBusPendingReply<PolkitResult> result = *finished;
                         if (result.isError()) {
                             const QString name = result.error().name();
                             // No authority on the bus, or it could not be reached.
                             const bool missing = name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                                 || name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
                                 || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
                                 || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
                             // Any other error, including an authority that refuses the call,
                             // counts as a refusal.
                             reply(missing ? Outcome::unavailable : Outcome::denied);
                             return;
                         }
                         const PolkitResult value = result.value();
                         reply(outcomeOf(value.isAuthorized, value.isChallenge));
                     });
}
