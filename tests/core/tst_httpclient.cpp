// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/deployment.h"
#include "core/httpclient.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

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

class TestHttpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scope_data();
    void scope();
    void refusedWithoutConnecting();
    void allowedOriginAnswers();
    void redirectOutsideScopeIsNotFollowed();
};

void TestHttpClient::scope_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const auto d = vell::Deployment::production();
    QTest::addRow("service any path") << d.serviceOrigin.toString() + u"/api/v1/user"_s << true;
    QTest::addRow("lrclib") << u"https://lrclib.net/api/search?q=x"_s << true;
    QTest::addRow("google token") << u"https://oauth2.googleapis.com/token"_s << true;
    QTest::addRow("error ingest") << u"https://errors.orrinmabble.com/api/4/envelope/"_s << true;
    QTest::addRow("local dev service") << u"http://localhost:8787/api/v1/config"_s << true;
    QTest::addRow("local other port") << u"http://localhost:8788/"_s << false;
    QTest::addRow("lrclib over http") << u"http://lrclib.net/api/get"_s << false;
    QTest::addRow("lookalike host") << u"https://lrclib.net.evil.example/api"_s << false;
    QTest::addRow("user info") << u"https://user@lrclib.net/api"_s << false;
    QTest::addRow("file") << u"file:///etc/passwd"_s << false;
    QTest::addRow("other https") << u"https://example.com/"_s << false;
}

void TestHttpClient::scope()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    vell::HttpClient client(vell::Deployment::production().httpOrigins());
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
    QCOMPARE(outside.connections, 0);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
