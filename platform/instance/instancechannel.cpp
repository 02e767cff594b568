/*
 * Lets a copy that starts while another one runs ask it to show its window. The starting side
 * tries the mutex once, sends a fixed request over a local socket and then waits for the mutex
 * with the time left; the listening side reads exactly that many bytes from a caller and raises
 * ShowRequested on a match. Both sides derive the socket path from the mutex name and refuse a
 * folder that CheckLockFolder rejects.
 */
#include "platform/instance/instancechannel.h"

#include "platform/instance/namedmutex.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace gaugeloft::update {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
constexpr int kRequestWaitMs = 1000;   // the longest the start-up asks before it waits
constexpr int kConnectionLifeMs = 5000;  // a caller that says nothing is dropped after this

} // namespace

InstanceListener::InstanceListener(const QString& mutexName, QObject* parent)
    : QObject(parent), m_path(NamedMutexPath(mutexName, QStringLiteral(".socket"))), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::Accept);
}

bool InstanceListener::Listen()
{
    if (!CheckLockFolder(m_path).isEmpty())
        return false;
    // A socket file left by a copy that crashed would make listen fail. Removing it is right only
    // while the mutex is held, since otherwise it could belong to a running copy.
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void InstanceListener::Accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kConnectionLifeMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The request may arrive in pieces; what is there stays buffered until all 5 bytes
            // have come.
            if (socket->bytesAvailable() < kShowRequest.size())
                return;
            const QByteArray request = socket->read(kShowRequest.size());
            socket->abort();
            if (request == kShowRequest)
                Q_EMIT ShowRequested();
        });
    }
}

bool AskRunningCopyToShow(const QString& mutexName, int timeoutMs)
{
    // only to a socket in a folder of this user's own, never one another user put there
    const QString path = NamedMutexPath(mutexName, QStringLiteral(".socket"));
    if (!CheckLockFolder(path).isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

bool StartSingleInstance(const QString& mutexName, int timeoutMs, bool askToShow, QString* error)
{
    const QDeadlineTimer deadline(timeoutMs);
    QString reason;
    if (!error)
        error = &reason;
    if (WaitForNamedMutex(mutexName, 0, error))
        return true;
    if (!error->isEmpty())
        return false;
    if (askToShow) {
        const qint64 left = deadline.isForever() ? kRequestWaitMs : qMin<qint64>(kRequestWaitMs, deadline.remainingTime());
        AskRunningCopyToShow(mutexName, static_cast<int>(left));
    }
    // An expired deadline gives 0, a single try, and one without end gives -1, which waits without
    // limit.
    return WaitForNamedMutex(mutexName, static_cast<int>(deadline.remainingTime()), error);
}

} // namespace gaugeloft::update
