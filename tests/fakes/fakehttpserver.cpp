// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakehttpserver.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace vell::fakes {

using namespace Qt::StringLiterals;

std::optional<QString> FakeRequest::param(QStringView name) const
{
    for (const auto &[key, value] : params)
        if (key == name)
            return value;
    return std::nullopt;
}

QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString FakeRequest::target() const
{
    return query.isEmpty() ? path : path + u'?' + QString::fromLatin1(query);
}

FakeResponse FakeResponse::json(const Json &body, int status)
{
    const std::string text = dumpJson(body);
    return { status, { { "Content-Type", "application/json" } }, QByteArray(text.data(), qsizetype(text.size())) };
}

FakeResponse FakeResponse::text(QByteArray body, int status, QByteArray contentType)
{
    return { status, { { "Content-Type", std::move(contentType) } }, std::move(body) };
}

FakeResponse FakeResponse::empty(int status)
{
    return { status, {}, {} };
}

FakeResponse FakeResponse::oversized(qint64 bytes, bool announceLength)
{
    FakeResponse r = text("[", 200, "application/json");
    r.fillBytes = std::max<qint64>(0, bytes - 1);
    r.announcedLength = announceLength ? r.fillBytes + 1 : NoLength;
    return r;
}

FakeResponse FakeResponse::trickled(int ms) &&
{
    chunkBytes = 1;
    chunkIntervalMs = ms;
    return std::move(*this);
}

QList<std::pair<QString, QString>> decodeForm(const QByteArray &query)
{
    QList<std::pair<QString, QString>> items;
    auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({ decode(pair), QString() });
        else
            items.append({ decode(pair.left(eq)), decode(pair.mid(eq + 1)) });
    }
    return items;
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{ }

quint16 FakeHttpServer::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

QUrl FakeHttpServer::origin() const
{
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port));
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.append({ method, path, false, std::move(handler) });
}

void FakeHttpServer::routePrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    m_routes.append({ method, prefix, true, std::move(handler) });
}

void FakeHttpServer::script(const QString &path, FakeResponse response, int times)
{
    m_scripts.append({ path, std::move(response), 0, times });
}

void FakeHttpServer::delay(const QString &path, int ms, int times)
{
    m_scripts.append({ path, std::nullopt, ms, times });
}

void FakeHttpServer::clearScripts()
{
    m_scripts.clear();
}

QStringList FakeHttpServer::targets() const
{
    QStringList list;
    for (const FakeRequest &request : m_requests)
        list << request.target();
    return list;
}

QStringList FakeHttpServer::paths() const
{
    QStringList list;
    for (const FakeRequest &request : m_requests)
        list << request.path;
    return list;
}

std::optional<FakeResponse> FakeHttpServer::takeScriptedResponse(const QString &path)
{
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        Script &s = m_scripts[i];
        if (s.path != path || !s.response)
            continue;
        FakeResponse response = *s.response;
        if (s.remaining > 0 && --s.remaining == 0)
            m_scripts.removeAt(i);
        return response;
    }
    return std::nullopt;
}

int FakeHttpServer::takeDelay(const QString &path)
{
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        Script &s = m_scripts[i];
        if (s.path != path || s.response)
            continue;
        const int ms = s.delayMs;
        if (s.remaining > 0 && --s.remaining == 0)
            m_scripts.removeAt(i);
        return ms;
    }
    return 0;
}

FakeResponse FakeHttpServer::dispatch(const FakeRequest &request)
{
    if (std::optional<FakeResponse> scripted = takeScriptedResponse(request.path))
        return *scripted;
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        const bool matches = route.prefix ? request.path.startsWith(route.path) : request.path == route.path;
        if (!matches)
            continue;
        if (route.method == request.method)
            return route.handler(request);
        pathKnown = true;
    }
    return FakeResponse::empty(pathKnown ? 405 : 404);
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    const QMetaEnum e = QMetaEnum::fromType<QHttpServerRequest::Method>();
    const char *key = e.valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("UNKNOWN");
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void finish(QTcpSocket *socket, const FakeResponse &response)
{
    const qint64 size = response.body.size() + response.fillBytes;
    if (response.announcedLength > size || response.announcedLength == FakeResponse::NoLength)
        socket->disconnectFromHost();
}

// The rest of a trickled body, one piece per interval, for as long as the client stays.
void trickle(QPointer<QTcpSocket> socket, FakeResponse response, qsizetype offset)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(response.body.mid(offset, response.chunkBytes));
    offset += response.chunkBytes;
    if (offset >= response.body.size()) {
        finish(socket, response);
        return;
    }
    QTimer::singleShot(response.chunkIntervalMs, socket,
        [socket, response = std::move(response), offset]() mutable { trickle(socket, std::move(response), offset); });
}

// Filler in pieces, each written once the previous ones have mostly gone out.
void fill(QTcpSocket *socket, const FakeResponse &response)
{
    auto left = std::make_shared<qint64>(response.fillBytes);
    QPointer<QTcpSocket> guard(socket);
    auto pump = [guard, left, response] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState || *left < 0)
            return;
        if (*left == 0) {
            *left = -1;
            finish(guard, response);
            return;
        }
        if (guard->bytesToWrite() > (1 << 20))
            return;
        const qint64 piece = std::min<qint64>(*left, 256 << 10);
        guard->write(QByteArray(qsizetype(piece), ' '));
        *left -= piece;
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

void writeResponse(QTcpSocket *socket, const FakeResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[key, value] : response.headers)
        out += key + ": " + value + "\r\n";
    const qint64 length
        = response.announcedLength >= 0 ? response.announcedLength : response.body.size() + response.fillBytes;
    if (response.announcedLength != FakeResponse::NoLength)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    out += "\r\n";
    if (response.chunkBytes > 0 && response.chunkIntervalMs > 0 && !response.body.isEmpty()) {
        socket->write(out);
        trickle(socket, response, 0);
        return;
    }
    out += response.body;
    socket->write(out);
    if (response.fillBytes > 0) {
        fill(socket, response);
        return;
    }
    finish(socket, response);
}

} // namespace

bool FakeHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    FakeRequest req;
    req.method = methodName(request.method());
    req.path = request.url().path();
    req.query = request.url().query(QUrl::FullyEncoded).toLatin1();
    req.params = decodeForm(req.query);
    for (const auto &pair : request.headers())
        req.headers.append(pair);
    req.body = request.body();
    m_requests.append(req);
    Q_EMIT requestReceived(req.target());

    const int delayMs = takeDelay(req.path);
    FakeResponse response = dispatch(req);
    if (delayMs <= 0) {
        writeResponse(socket, response);
        return true;
    }
    // The client may give up meanwhile; its socket is then gone and the answer is dropped.
    QTimer::singleShot(delayMs, this, [socket = QPointer<QTcpSocket>(socket), response = std::move(response)] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            writeResponse(socket, response);
    });
    return true;
}

void FakeHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    writeResponse(socket, FakeResponse::empty(404));
}

} // namespace vell::fakes
