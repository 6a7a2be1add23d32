// How the companion asks a running main process to bring its window forward,
// or to open the editor on a shot: the main process listens on a local socket
// in the runtime folder and obeys only processes of its own user, as the
// kernel reports them (SO_PEERCRED).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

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

// The request for the editor on a shot: its catalogue id and its file, so that
// an id the catalogue has handed out again since names no other shot.
QByteArray editRequest(qint64 shotID, const QString &shotPath);

// What the main process reads from one request line.
struct Request {
    enum class Kind { none, activate, edit };
    Kind kind = Kind::none;
    qint64 shotID = 0;
    QString shotPath;
};
// `line` with its line break; anything malformed is Kind::none.
Request parseRequest(const QByteArray &line);

} // namespace activation_channel

// One request sent to a main process that may be starting: while none
// listens it tries again, every `retryMs`, until `patienceMs` passed. A
// request that reached a listener is never sent again, answered or not, so
// that it is carried out at most once. Waits without blocking the event loop
// and deletes itself once finished.
class PendingRequest : public QObject {
    Q_OBJECT

public:
    PendingRequest(QString socketPath, QByteArray request, int patienceMs, QObject *parent = nullptr);

    // Called at the first try that finds no listener, before trying again;
    // false gives up at once.
    std::function<bool()> noListener;
    int retryMs = 200;

    void start();

signals:
    void finished(bool answered);

private:
    void attempt();
    void failedToConnect();
    void finish(bool answered);

    QString m_path;
    QByteArray m_request;
    int m_patienceMs;
    QElapsedTimer m_clock;
    QByteArray m_reply;
    bool m_askedForListener = false;
    bool m_finished = false;
};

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
    // A process of this user asked for the editor on a shot.
    void editRequested(qint64 shotID, const QString &shotPath);

private:
    void accept();
    void read(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
