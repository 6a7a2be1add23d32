#include "app/activation_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char request[] = "activate\n";
constexpr char answer[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 longestRequest = 64;

} // namespace

namespace activation_channel {

QString socketPath(const QString &runtimeFolder)
{
    return QDir(runtimeFolder).filePath(QStringLiteral("main.socket"));
}

std::optional<uid_t> peerUser(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool acceptsPeer(std::optional<uid_t> peer, uid_t self)
{
    return peer && *peer == self;
}

bool requestActivation(const QString &path, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && clock.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        reply += socket.readAll();
    }
    return reply == answer;
}

} // namespace activation_channel

ActivationServer::ActivationServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ActivationServer::accept);
}

ActivationServer::~ActivationServer() = default;

bool ActivationServer::listen(const QString &path, QString *error)
{
    // Qt replaces whatever socket file is there, so a live one is asked first.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
        *error = QStringLiteral("another main process listens at %1").arg(path);
        return false;
    }
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    *error = m_server->errorString();
    return false;
}

void ActivationServer::close()
{
    m_server->close();
}

void ActivationServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!activation_channel::acceptsPeer(activation_channel::peerUser(socket->socketDescriptor()), ::geteuid())) {
            qWarning("Lumbrix: refused an activation request from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void ActivationServer::read(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > longestRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(longestRequest);
    if (line == request) {
        emit activationRequested();
        socket->write(answer);
        socket->flush();
    }
    socket->disconnectFromServer();
}
