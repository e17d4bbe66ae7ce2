// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/singleinstance.h"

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
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // An owner that has just taken the lock may not listen yet: try again until the deadline.
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    Json message = Json::object();
    message["urls"] = Json::array();
    for (const QString &u : urls)
        message["urls"].push_back(toStd(u));
    const std::string line = dumpJson(message) + '\n';
    socket.write(line.data(), qint64(line.size()));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return false;
    // Wait for the acknowledgement so the URLs are not lost if we exit at once.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return socket.readLine(16).trimmed() == "ok";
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->isOpen())
                return;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > qint64(jsonlimits::message.maxBytes))
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(qint64(jsonlimits::message.maxBytes));
            const Json message = parseJson(line, jsonlimits::message);
            QStringList urls;
            if (message.is_object()) {
                if (const auto it = message.find("urls"); it != message.end() && it->is_array())
                    for (const Json &u : *it)
                        if (u.is_string())
                            urls << fromStd(u.get_ref<const std::string &>());
            }
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (!message.is_discarded())
                Q_EMIT activated(urls);
        });
    }
}

} // namespace vell::backend
