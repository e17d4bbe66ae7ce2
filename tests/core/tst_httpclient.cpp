// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/deployment.h"
#include "core/httpclient.h"
#include "support/endlessserver.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// A bare HTTP server that answers every request with `reply` and counts connections.
class TinyServer : public QTcpServer
{
public:
    explicit TinyServer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write(m_reply);
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path = u"/"_s) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(serverPort()).arg(path));
    }
    int connections = 0;

private:
    QByteArray m_reply;
};

// Answers with a head and then a body fed by `feed` on a timer: trickles, stalls, floods.
class StreamServer : public QTcpServer
{
public:
    // `feed(step)` gives the bytes for each tick of `ms` (empty: nothing this tick); null ends.
    using Feed = std::function<std::optional<QByteArray>(int step)>;
    StreamServer(QByteArray head, int ms, Feed feed)
    {
        connect(this, &QTcpServer::newConnection, this, [this, head, ms, feed] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s, head, ms, feed] {
                    s->readAll();
                    if (s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    s->write(head);
                    auto *timer = new QTimer(s);
                    auto step = std::make_shared<int>(0);
                    connect(timer, &QTimer::timeout, s, [s, timer, step, feed] {
                        if (s->bytesToWrite() > (1 << 20))
                            return;
                        const std::optional<QByteArray> bytes = feed((*step)++);
                        if (!bytes) {
                            timer->stop();
                            s->disconnectFromHost();
                            return;
                        }
                        s->write(*bytes);
                    });
                    timer->start(ms);
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path = u"/"_s) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(serverPort()).arg(path));
    }
};

// Records each request's head and answers "/start" with a redirect to `next`, anything else with
// a short 200.
class RedirectServer : public QTcpServer
{
public:
    RedirectServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    heads << head;
                    if (head.startsWith("GET /start "))
                        s->write("HTTP/1.1 302 Found\r\nLocation: " + next.toEncoded()
                            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    else
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(serverPort()).arg(path)); }
    QUrl next;
    QByteArrayList heads;
};

class TestHttpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Failures are values: nothing of Qt's own ("QIODevice::read: device not open") may show.
    void init() { QTest::failOnWarning(QRegularExpression(u"."_s)); }
    void scope_data();
    void scope();
    void refusedWithoutConnecting();
    void allowedOriginAnswers();
    void redirectOutsideScopeIsNotFollowed();
    void hostileAnswers_data();
    void hostileAnswers();
    void redirectLoop();
    void credentialsStayWithTheirOrigin_data();
    void credentialsStayWithTheirOrigin();
    void endlessAnswerWhileBusy_data();
    void endlessAnswerWhileBusy();
};

void TestHttpClient::scope_data()
{
    QTest::addColumn<bool>("loopbackBuild");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const auto d = vell::Deployment::production();
    QTest::addRow("service any path") << false << d.serviceOrigin.toString() + u"/api/v1/user"_s << true;
    QTest::addRow("lrclib") << false << u"https://lrclib.net/api/search?q=x"_s << true;
    QTest::addRow("google token") << false << u"https://oauth2.googleapis.com/token"_s << true;
    QTest::addRow("error ingest") << false << u"https://errors.orrinmabble.com/api/4/envelope/"_s << true;
    // The local development service belongs to the loopback build only.
    QTest::addRow("local dev service") << false << u"http://localhost:8787/api/v1/config"_s << false;
    QTest::addRow("local dev service by address") << false << u"http://127.0.0.1:8787/api/v1/config"_s << false;
    QTest::addRow("local dev service, loopback build") << true << u"http://localhost:8787/api/v1/config"_s << true;
    QTest::addRow("stand-in origin, loopback build") << true << u"http://127.0.0.1:9911/lrclib/api/get"_s << true;
    QTest::addRow("local other port") << true << u"http://localhost:8788/"_s << false;
    QTest::addRow("lrclib over http") << false << u"http://lrclib.net/api/get"_s << false;
    QTest::addRow("lookalike host") << false << u"https://lrclib.net.evil.example/api"_s << false;
    QTest::addRow("user info") << false << u"https://user@lrclib.net/api"_s << false;
    QTest::addRow("file") << false << u"file:///etc/passwd"_s << false;
    QTest::addRow("other https") << false << u"https://example.com/"_s << false;
}

void TestHttpClient::scope()
{
    QFETCH(bool, loopbackBuild);
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto deployment
        = loopbackBuild ? vell::Deployment::loopback(QUrl(u"http://127.0.0.1:9911"_s)) : vell::Deployment::production();
    vell::HttpClient client(deployment.httpOrigins());
    QCOMPARE(client.allows(QUrl(url)), allowed);
}

void TestHttpClient::refusedWithoutConnecting()
{
    TinyServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    vell::HttpClient client({ QUrl(u"http://127.0.0.1:1"_s) });
    vell::FetchRequest request;
    request.url = server.url(u"/secret"_s);
    const vell::FetchResponse response = QCoro::waitFor(client.fetch(request));
    QVERIFY(response.failed());
    QCOMPARE(response.networkError, vell::HttpClient::refusalText(request.url));
    QTest::qWait(50);
    QCOMPARE(server.connections, 0);
}

void TestHttpClient::allowedOriginAnswers()
{
    TinyServer server("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    vell::HttpClient client({ server.url() });
    vell::FetchRequest request;
    request.url = server.url(u"/api/v1/user"_s);
    request.method = "POST";
    request.body = "{}";
    const vell::FetchResponse response = QCoro::waitFor(client.fetch(request));
    QVERIFY(!response.failed());
    QCOMPARE(response.status, 201);
    QVERIFY(response.ok());
    QCOMPARE(response.body, QByteArray("{}"));
    QCOMPARE(response.header("content-type"), QByteArray("application/json"));
}

void TestHttpClient::redirectOutsideScopeIsNotFollowed()
{
    TinyServer outside("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    TinyServer inside("HTTP/1.1 302 Found\r\nLocation: " + outside.url(u"/x"_s).toString().toUtf8()
        + "\r\nContent-Length: 0\r\n\r\n");
    vell::HttpClient client({ inside.url() });
    vell::FetchRequest request;
    request.url = inside.url(u"/start"_s);
    const vell::FetchResponse response = QCoro::waitFor(client.fetch(request));
    QVERIFY(!response.ok());
    QVERIFY(response.failed());
    QCOMPARE(response.networkError, vell::HttpClient::redirectRefusalText(outside.url(u"/x"_s)));
    QCOMPARE(outside.connections, 0);
}

void TestHttpClient::hostileAnswers_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("bytesPerTick");
    QTest::addColumn<int>("ticks"); // then the server closes
    QTest::addColumn<QString>("error");
    const int deadline = 400;
    const qint64 cap = 1 << 20;
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // A byte a tick never falls silent, yet the deadline counts from the start.
    QTest::addRow("trickle") << ok + "Content-Length: 1000\r\n\r\n"
                             << 20 << 1 << 1000 << vell::HttpClient::deadlineText(deadline);
    QTest::addRow("stalled body") << ok + "Content-Length: 1000\r\n\r\n"
                                  << 10000 << 10 << 1000 << vell::HttpClient::deadlineText(deadline);
    QTest::addRow("declared too large") << ok + "Content-Length: 9999999999\r\n\r\n"
                                        << 5 << 1000 << 10 << vell::HttpClient::tooLargeText(cap);
    QTest::addRow("undeclared too large") << ok + "Connection: close\r\n\r\n"
                                          << 1 << (256 << 10) << 100 << vell::HttpClient::tooLargeText(cap);
    QTest::addRow("within cap") << ok + "Connection: close\r\n\r\n" << 1 << 1000 << 5 << QString();
}

void TestHttpClient::hostileAnswers()
{
    QFETCH(QByteArray, head);
    QFETCH(int, tickMs);
    QFETCH(int, bytesPerTick);
    QFETCH(int, ticks);
    QFETCH(QString, error);
    StreamServer server(head, tickMs, [=](int step) -> std::optional<QByteArray> {
        if (step >= ticks)
            return std::nullopt;
        return QByteArray(bytesPerTick, ' ');
    });
    vell::HttpClient client({ server.url() });
    vell::FetchRequest request;
    request.url = server.url(u"/get"_s);
    request.timeoutMs = 400;
    request.maxBodyBytes = 1 << 20;
    const vell::FetchResponse response = QCoro::waitFor(client.fetch(request));
    if (error.isEmpty()) {
        QVERIFY2(response.ok(), qPrintable(response.networkError));
        QCOMPARE(response.body.size(), qsizetype(bytesPerTick * ticks));
    } else {
        QCOMPARE(response.networkError, error);
        QCOMPARE(response.status, 0);
    }
}

void TestHttpClient::redirectLoop()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray self = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/again";
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection())
            connect(s, &QTcpSocket::readyRead, s, [s, self] {
                s->readAll();
                s->write(
                    "HTTP/1.1 302 Found\r\nLocation: " + self + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
    });
    vell::HttpClient client({ QUrl(QString::fromLatin1(self)) });
    vell::FetchRequest request;
    request.url = QUrl(QString::fromLatin1(self));
    const vell::FetchResponse response = QCoro::waitFor(client.fetch(request));
    QCOMPARE(response.networkError, vell::HttpClient::tooManyRedirectsText());
}

void TestHttpClient::credentialsStayWithTheirOrigin_data()
{
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<bool>("sent"); // the credentials reach the redirect's target
    QTest::newRow("same origin") << true << true;
    QTest::newRow("another allowed origin") << false << false;
}

// Both servers are allowed; only the origin a credential was given for may see it.
void TestHttpClient::credentialsStayWithTheirOrigin()
{
    QFETCH(bool, sameOrigin);
    QFETCH(bool, sent);
    RedirectServer first, second;
    RedirectServer &target = sameOrigin ? first : second;
    first.next = target.url(u"/end"_s);
    vell::HttpClient client({ first.url(u"/"_s), second.url(u"/"_s) });
    vell::FetchRequest request;
    request.url = first.url(u"/start"_s);
    request.headers = { { "Authorization", "Bearer secret-token" }, { "Cookie", "session=secret-cookie" },
        { "Accept", "application/json" } };
    const vell::FetchResponse response = QCoro::waitFor(client.fetch(request));
    QVERIFY2(response.ok(), qPrintable(response.networkError));
    QCOMPARE(response.body, QByteArray("ok"));
    QVERIFY(first.heads.value(0).contains("Bearer secret-token"));
    const QByteArray arrived = target.heads.value(sameOrigin ? 1 : 0);
    QVERIFY(arrived.startsWith("GET /end "));
    QCOMPARE(arrived.contains("Bearer secret-token"), sent);
    QCOMPARE(arrived.contains("secret-cookie"), sent);
    QVERIFY(arrived.contains("application/json"));
}

// An answer that never ends, sent at loopback speed while this thread is busy, is held back by
// Qt's network thread and cut off at the cap: memory stays flat. Without a body, with one, and
// a custom verb: Qt treats them differently.
void TestHttpClient::endlessAnswerWhileBusy_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("{\"code\":\"1\"}");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
}

void TestHttpClient::endlessAnswerWhileBusy()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    vell::test::EndlessServer endless;
    QVERIFY(endless.port() != 0);
    vell::HttpClient client({ endless.url(u"/"_s) });
    vell::FetchRequest request;
    request.url = endless.url(u"/api/v1/config"_s);
    request.method = method;
    request.body = body;
    request.maxBodyBytes = 8 << 20;
    const qint64 before = vell::test::residentBytes();
    auto task = client.fetch(request);
    endless.blockOnceConnected(1000);
    const vell::FetchResponse response = QCoro::waitFor(std::move(task));
    QCOMPARE(response.networkError, vell::HttpClient::tooLargeText(8 << 20));
    const qint64 growth = vell::test::residentBytes() - before;
    qInfo("sent %lld MB, resident memory grew by %lld MB", endless.sent() >> 20, growth >> 20);
    QVERIFY2(growth < 100 << 20, qPrintable(u"grew by %1 bytes"_s.arg(growth)));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
