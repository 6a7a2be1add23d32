// How the companion asks a running main process to bring its window forward:
// the main process listens on a local socket in the runtime folder and obeys
// only processes of its own user, as the kernel reports them (SO_PEERCRED).
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace activation_channel {

// The socket in the runtime folder.
QString socketPath(const QString &runtimeFolder);

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr socketDescriptor);
// Only this user's own processes may ask; an unknown peer may not.
bool acceptsPeer(std::optional<uid_t> peer, uid_t self);

// Asks the main process listening at `path` to bring its window forward.
// True when it answered within `timeoutMs`.
bool requestActivation(const QString &path, int timeoutMs = 1000);

} // namespace activation_channel

class ActivationServer : public QObject {
    Q_OBJECT

public:
    explicit ActivationServer(QObject *parent = nullptr);
    ~ActivationServer() override;

    // Listens at `path`. Takes over a socket file left by a process that
    // ended; refuses, with the reason in `error`, while another main process
    // still listens there.
    bool listen(const QString &path, QString *error);
    // Stops listening: no later request is answered.
    void close();

signals:
    // A process of this user asked for the main window.
    void activationRequested();

private:
    void accept();
    void read(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
