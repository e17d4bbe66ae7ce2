// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/singleinstance.h"

#include "backend/shell/launchmessage.h"

#include "core/json.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::backend {

using namespace Qt::StringLiterals;

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? defaultName() : std::move(name))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(MaxConnections);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::defaultName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return u"com.orrinmabble.vell-%1"_s.arg(getuid());
    return dir + u"/com.orrinmabble.vell.sock"_s;
}

QString SingleInstance::lockPath() const
{
    QString base = m_name;
    if (base.endsWith(u".sock"_s))
        base.chop(5);
    if (!base.contains(u'/'))
        base = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + u'/' + base;
    return base + u".lock"_s;
}

QStringList SingleInstance::deepLinks(const QStringList &arguments, const QStringList &schemes)
{
    QStringList urls;
    for (const QString &arg : arguments) {
        const QUrl url(arg, QUrl::StrictMode);
        if (url.isValid() && schemes.contains(url.scheme(), Qt::CaseInsensitive))
            urls << arg;
    }
    return urls;
}

bool SingleInstance::lock()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // A lock file of another user (planted in a shared folder) decides nothing.
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

SingleInstance::Outcome SingleInstance::start(const QStringList &urls, int timeoutMs)
{
    if (listen())
        return Outcome::Owner;
    if (isOwner())
        return Outcome::Owner; // the lock is ours though the socket could not be made
    return forwardToRunning(urls, timeoutMs) ? Outcome::HandedOver : Outcome::Unreachable;
}

bool SingleInstance::forwardToRunning(const QStringList &urls, int timeoutMs)
{
    // A launch whose links could not all be delivered says so rather than drop some.
    const std::optional<QByteArray> line = launchMessage(urls);
    if (!line)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    auto left = [&] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    for (;;) {
        QLocalSocket socket;
        // An owner that has just taken the lock may not listen yet, and one serving as many
        // launches as it takes closes the next at once: try again until the deadline.
        socket.connectToServer(m_name);
        if (socket.waitForConnected(left())) {
            socket.write(*line);
            if (!socket.waitForBytesWritten(left()) && socket.state() == QLocalSocket::ConnectedState)
                return false;
            // Wait for the answer so the URLs are not lost if we exit at once.
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
                socket.waitForReadyRead(left());
            if (socket.canReadLine())
                return socket.readLine(16).trimmed() == "ok";
        }
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

bool SingleInstance::listen()
{
    if (!lock())
        return false;
    if (m_server.isListening())
        return true;
    // Holding the lock, nobody else can be serving this name: whatever is there is stale.
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (m_connections >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        idle->start(IdleTimeoutMs);
        // Never more than one message and its line feed waits unread.
        socket->setReadBufferSize(qint64(jsonlimits::message.maxBytes) + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->isOpen() || socket->property("answered").toBool())
                return;
            const qint64 bound = qint64(jsonlimits::message.maxBytes);
            if (!socket->canReadLine() && socket->bytesAvailable() <= bound)
                return; // the rest of the line is on its way
            const QByteArray line = socket->canReadLine() ? socket->readLine(bound + 1) : QByteArray();
            const std::optional<QStringList> urls = parseLaunchMessage(line);
            // Only a message delivered whole is acknowledged; the launch learns of a refusal.
            socket->setProperty("answered", true);
            socket->write(urls ? "ok\n" : "refused\n");
            socket->flush();
            socket->disconnectFromServer();
            if (urls)
                Q_EMIT activated(*urls);
        });
    }
}

} // namespace vell::backend
