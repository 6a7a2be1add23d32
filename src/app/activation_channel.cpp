/*
 * Carries requests from the companion to the main process as single newline-ended lines on a local
 * socket, either "activate" or "edit <id> <percent-encoded path>", each answered with "ok" on its
 * own line. The client side has a blocking call, requestActivation, and PendingRequest, which
 * retries on timers until a listener appears or its patience runs out and emits finished once.
 * ActivationServer checks each connection's peer user before reading it, parses one line with
 * parseRequest, emits a signal, answers and disconnects. Both sides share the constants below, so
 * changing one changes the wire format for both.
 */
#include "app/activation_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char request[] = "activate\n";
constexpr char editPrefix[] = "edit ";
constexpr char answer[] = "ok\n";
// A request is one line, at most a percent-encoded path long; anything longer
// is not ours.
constexpr qint64 longestRequest = 3 * 4096 + 64;

bool isDecimal(const QByteArray &text)
{
    // The 18-digit cap keeps toLongLong inside qint64: the largest 18-digit number,
    // 999999999999999999, is below 2^63-1, so a longer run of digits is refused rather than
    // overflowing.
    return !text.isEmpty() && text.size() <= 18 &&
           std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPercentEncoded(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) {
        // These are the characters QUrl::toPercentEncoding leaves unencoded by default, plus '%',
        // so spaces and line breaks in a path always arrive encoded and the split on ' ' in
        // parseRequest yields exactly two fields.
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
               c == '_' || c == '~' || c == '%';
    });
}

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
    // A reply of any other size is treated as unknown, which acceptsPeer refuses.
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
    // Each wait gets what is left of the one budget, raised to at least 1 ms: with timeoutMs 1000
    // and 1000 ms elapsed, 1 is passed instead of 0 or a negative value, since -1 means no timeout
    // at all.
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
        return false;
    QByteArray reply;
    // Reading stops at the first line break or when the budget runs out, and only an exact "ok\n"
    // counts, so a partial or longer reply is false.
    while (!reply.contains('\n') && clock.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        reply += socket.readAll();
    }
    return reply == answer;
}

QByteArray editRequest(qint64 shotID, const QString &shotPath)
{
    // For example, editRequest(42, "/tmp/a b.png") gives "edit 42 %2Ftmp%2Fa%20b.png\n".
    return editPrefix + QByteArray::number(shotID) + ' ' + QUrl::toPercentEncoding(shotPath) + '\n';
}

Request parseRequest(const QByteArray &line)
{
    if (line == request)
        return {Request::Kind::activate, 0, {}};
    if (!line.startsWith(editPrefix) || !line.endsWith('\n'))
        return {};
    // sizeof counts the string's terminating NUL, hence the minus one; chopped(1) drops the '\n'.
    // "edit 42 %2Fx\n" yields the fields "42" and "%2Fx".
    const QList<QByteArray> fields = line.sliced(qsizetype(sizeof editPrefix) - 1).chopped(1).split(' ');
    if (fields.size() != 2 || !isDecimal(fields[0]) || !isPercentEncoded(fields[1]))
        return {};
    const qint64 id = fields[0].toLongLong();
    const QString path = QUrl::fromPercentEncoding(fields[1]);
    // Id 0 and an empty decoded path are rejected as well.
    if (id <= 0 || path.isEmpty())
        return {};
    return {Request::Kind::edit, id, path};
}

} // namespace activation_channel

PendingRequest::PendingRequest(QString socketPath, QByteArray request, int patienceMs, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath)), m_request(std::move(request)), m_patienceMs(patienceMs)
{
}

void PendingRequest::start()
{
    m_clock.start();
    // The patience timer and the retry chain both end in finish, which acts only once; its
    // deleteLater also stops whichever timer is still pending, since both run in this object's
    // context.
    QTimer::singleShot(m_patienceMs, this, [this] { finish(false); });
    attempt();
}

void PendingRequest::attempt()
{
    if (m_finished)
        return;
    auto *socket = new QLocalSocket(this);
    // The flag lives on the heap because it must outlive attempt and be shared by the connected
    // and error handlers.
    auto sent = std::make_shared<bool>(false);
    const auto readAnswer = [this, socket] {
        m_reply += socket->readAll();
        if (m_reply.contains('\n'))
            finish(m_reply == answer);
    };
    connect(socket, &QLocalSocket::connected, this, [this, socket, sent] {
        *sent = true;
        socket->write(m_request);
    });
    connect(socket, &QLocalSocket::readyRead, this, readAnswer);
    // Reading first lets an answer that came just before the close still count: if it already
    // finished with true, the finish(false) below does nothing.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, readAnswer] {
        readAnswer();
        // Closed without an answer: the request was heard and refused.
        finish(false);
        socket->deleteLater();
    });
    // Before the request is written, an error means no listener, so the socket is dropped and
    // failedToConnect decides on a retry. After writing, PeerClosedError is left to the
    // disconnected handler, and any other error fails the request without sending it again.
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket, sent] {
        if (*sent) {
            if (socket->error() != QLocalSocket::PeerClosedError)
                finish(false);
            return;
        }
        socket->deleteLater();
        failedToConnect();
    });
    socket->connectToServer(m_path);
}

void PendingRequest::failedToConnect()
{
    if (m_finished)
        return;
    // The noListener hook runs only once per request, at the first failed connection; its false
    // ends the request at once.
    if (!m_askedForListener) {
        m_askedForListener = true;
        if (noListener && !noListener()) {
            finish(false);
            return;
        }
    }
    // Gives up when the next retry would land past the patience: with 30000 ms and retryMs 200, at
    // 29850 ms elapsed 30050 >= 30000, so it finishes with false.
    if (m_clock.elapsed() + retryMs >= m_patienceMs) {
        finish(false);
        return;
    }
    QTimer::singleShot(retryMs, this, &PendingRequest::attempt);
}

void PendingRequest::finish(bool answered)
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished(answered);
    deleteLater();
}

ActivationServer::ActivationServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // UserAccessOption limits the socket file to this user; accept checks the peer's user id as
    // well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ActivationServer::accept);
}

ActivationServer::~ActivationServer() = default;

bool ActivationServer::listen(const QString &path, QString *error)
{
    // Qt replaces whatever socket file is there, so a live one is asked first.
    QLocalSocket probe;
    probe.connectToServer(path);
    // A listener that answers within 200 ms is live and is left alone; otherwise removeServer
    // clears a stale socket file before listening.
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
        // Every accepted socket deletes itself on disconnect, the refused ones included.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!activation_channel::acceptsPeer(activation_channel::peerUser(socket->socketDescriptor()), ::geteuid())) {
            qWarning("Lumbrix: refused an activation request from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that arrived before readyRead was connected might not raise it again, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void ActivationServer::read(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        // Without a complete line, a buffer larger than longestRequest (12352 bytes) is cut off
        // instead of growing.
        if (socket->bytesAvailable() > longestRequest)
            socket->abort();
        return;
    }
    const activation_channel::Request asked = activation_channel::parseRequest(socket->readLine(longestRequest + 1));
    if (asked.kind != activation_channel::Request::Kind::none) {
        if (asked.kind == activation_channel::Request::Kind::activate)
            emit activationRequested();
        else
            emit editRequested(asked.shotID, asked.shotPath);
        socket->write(answer);
        socket->flush();
    }
    // One line per connection: the socket is closed after it, answered or not, and the client
    // reads a close without "ok" as a refusal.
    socket->disconnectFromServer();
}
