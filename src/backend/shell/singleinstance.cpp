// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/singleinstance.h"

#include "core/json.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {
// A launch message is a short JSON line; anything longer is not from us.
constexpr qint64 MaxMessage = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? defaultName() : std::move(name))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return u"com.orrinmabble.vell-%1"_s.arg(getuid());
    return dir + u"/com.orrinmabble.vell.sock"_s;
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

bool SingleInstance::forwardToRunning(const QStringList &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    Json message = Json::object();
    message["urls"] = Json::array();
    for (const QString &u : urls)
        message["urls"].push_back(toStd(u));
    const std::string line = dumpJson(message) + '\n';
    socket.write(line.data(), qint64(line.size()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the acknowledgement so the URLs are not lost if we exit at once.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen()
{
    // Qt puts a private socket in place by renaming it over the path, which would silently take
    // the name from a running instance; so look first. A socket nobody answers on is stale.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(300))
            return false;
    }
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxMessage);
            const Json message = parseJson(line);
            QStringList urls;
            if (message.is_object() && message.contains("urls") && message["urls"].is_array()) {
                for (const Json &u : message["urls"])
                    if (u.is_string())
                        urls << fromStd(u.get<std::string>());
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
