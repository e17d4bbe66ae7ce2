// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fetch.h"
#include "core/json.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace vell::fakes {

struct FakeRequest {
    QByteArray method;
    QString path; // decoded
    QByteArray query; // as sent, without "?"
    QList<std::pair<QString, QString>> params; // form-decoded ("+" is a blank), in order
    HttpHeaders headers;
    QByteArray body;

    // The first value of `name`, or nullopt when the key is absent.
    std::optional<QString> param(QStringView name) const;
    QByteArray header(const QByteArray &name) const;
    // "path?query" (just the path without a query).
    QString target() const;
};

struct FakeResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    // Content-Length to announce (-1: the body's size; NoLength: none, the end of the body is the
    // end of the connection). Announcing more than the body holds sends the body and then closes
    // the connection: a download cut short.
    static constexpr qint64 NoLength = -2;
    qint64 announcedLength = -1;
    // Sends the body in pieces of `chunkBytes`, one every `chunkIntervalMs` (0: all at once).
    qsizetype chunkBytes = 0;
    int chunkIntervalMs = 0;
    // Blanks streamed after the body without being held, for answers of any size.
    qint64 fillBytes = 0;

    static FakeResponse json(const Json &body, int status = 200);
    static FakeResponse text(QByteArray body, int status = 200, QByteArray contentType = "text/plain; charset=utf-8");
    static FakeResponse empty(int status);
    // A JSON-looking answer of `bytes` in all ("[" then blanks), with or without a length.
    static FakeResponse oversized(qint64 bytes, bool announceLength = true);
    // The same answer, one byte every `ms`.
    FakeResponse trickled(int ms) &&;
};

// Form decoding of a query string: "a=b+c&d=%C3%A9" → [("a", "b c"), ("d", "é")].
QList<std::pair<QString, QString>> decodeForm(const QByteArray &query);

// A loopback HTTP server with a small router, scripted per test. Fakes of several services
// add their routes to one server, so one origin can stand for a whole deployment.
// Unknown paths get an empty 404, a known path with another method an empty 405. Lives on one
// thread; the request log is not shared across threads.
class FakeHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 lets the system choose. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl origin() const; // "http://127.0.0.1:<port>"

    void route(const QByteArray &method, const QString &path, Handler handler);
    // Every path that begins with `prefix`, e.g. "/api/get/" for "/api/get/{id}".
    void routePrefix(const QByteArray &method, const QString &prefix, Handler handler);

    // Answers the next `times` requests for `path` (-1: all of them) with `response`
    // instead of the route's own answer; scripts for one path are used in the order given.
    void script(const QString &path, FakeResponse response, int times = -1);
    // Holds back the answer to the next `times` requests for `path` by `ms`.
    void delay(const QString &path, int ms, int times = -1);
    void clearScripts();

    // Every request received, in arrival order.
    const QList<FakeRequest> &requests() const { return m_requests; }
    QStringList targets() const;
    QStringList paths() const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const QString &target);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QByteArray method;
        QString path;
        bool prefix = false;
        Handler handler;
    };
    struct Script {
        QString path;
        std::optional<FakeResponse> response;
        int delayMs = 0;
        int remaining = -1;
    };

    FakeResponse dispatch(const FakeRequest &request);
    std::optional<FakeResponse> takeScriptedResponse(const QString &path);
    int takeDelay(const QString &path);

    quint16 m_port = 0;
    QList<Route> m_routes;
    QList<Script> m_scripts;
    QList<FakeRequest> m_requests;
};

} // namespace vell::fakes
