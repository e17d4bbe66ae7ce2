// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakelrclib.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell::fakes;
using vell::Json;

namespace {

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray retryAfter;
    QByteArray body;
};

} // namespace

// The fake stands in for the real service in every lyrics test, so its rules are checked here.
class TestFakeLrclib : public QObject
{
    Q_OBJECT

    Answer fetch(const QString &target)
    {
        QNetworkRequest request(QUrl(m_server.origin().toString() + target));
        return QCoro::waitFor([&]() -> QCoro::Task<Answer> {
            QNetworkReply *reply = m_nam.get(request);
            co_await reply;
            Answer a { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->rawHeader("Content-Type"), reply->rawHeader("Retry-After"), reply->readAll() };
            reply->deleteLater();
            co_return a;
        }());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        QFile file(QStringLiteral(VELL_SOURCE_DIR "/tests/fakes/testdata/records.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(m_lrclib.addAll(vell::parseJson(file.readAll())));
    }

    void init()
    {
        m_lrclib.quirks = {};
        m_server.clearScripts();
        m_server.clearRequests();
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalised");
        QTest::addRow("accent") << u"Beyoncé"_s << u"beyonce"_s;
        QTest::addRow("apostrophes") << u"Don't Stop Don’t"_s << u"dont stop dont"_s;
        QTest::addRow("left quote stays") << u"‘a"_s << u"‘a"_s;
        QTest::addRow("slash") << u"AC/DC"_s << u"ac dc"_s;
        QTest::addRow("ampersand") << u"Simon & Garfunkel"_s << u"simon garfunkel"_s;
        QTest::addRow("brackets") << u"Song (Remastered 2011)"_s << u"song remastered 2011"_s;
        QTest::addRow("blanks") << u"  Hello,   World!  "_s << u"hello world"_s;
        QTest::addRow("inner bang") << u"P!nk"_s << u"p nk"_s;
        QTest::addRow("feat.") << u"Artist feat. Guest"_s << u"artist feat guest"_s;
        QTest::addRow("kana voicing stays") << u"残酷な天使のテーゼ"_s << u"残酷な天使のテーゼ"_s;
        QTest::addRow("hangul stays") << u"한국"_s << u"한국"_s;
        QTest::addRow("full-width punctuation stays") << u"こんにちは！"_s << u"こんにちは！"_s;
    }

    void normalise()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalised);
        QCOMPARE(FakeLrclib::normalise(name), normalised);
    }

    void getMatching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("id");
        QTest::addRow("names only: lowest id")
            << u"track_name=paper+lanterns&artist_name=THE+QUIET+FERRIES"_s << 200 << qint64(10);
        QTest::addRow("album filters")
            << u"track_name=Paper+Lanterns&artist_name=The+Quiet+Ferries&album_name=Harbour+Lights"_s << 200
            << qint64(20);
        QTest::addRow("duration 2 s below")
            << u"track_name=Paper+Lanterns&artist_name=The+Quiet+Ferries&duration=218"_s << 200 << qint64(20);
        QTest::addRow("duration 2.1 s off")
            << u"track_name=Paper+Lanterns&artist_name=The+Quiet+Ferries&duration=218.1"_s << 404 << qint64(0);
        QTest::addRow("suffix makes it miss")
            << u"track_name=Paper+Lanterns+(Live)&artist_name=The+Quiet+Ferries"_s << 404 << qint64(0);
        QTest::addRow("empty album means no filter")
            << u"track_name=Paper+Lanterns&artist_name=The+Quiet+Ferries&album_name=%28%29"_s << 200 << qint64(10);
        QTest::addRow("raw UTF-8 and percent forms")
            << u"track_name=%E5%A4%9C%E7%A9%BA%E3%81%AE%E3%83%8E%E3%83%BC%E3%83%88"
               u"&artist_name=%E3%81%95%E3%81%8F%E3%82%89%E9%80%9A%E3%82%8A&duration=188"_s
            << 200 << qint64(5530042);
        QTest::addRow("null duration never matches a duration")
            << u"track_name=Beyonces+Song&artist_name=ac+dc&duration=100"_s << 404 << qint64(0);
        QTest::addRow("name that normalises to nothing") << u"track_name=!!!&artist_name=x"_s << 404 << qint64(0);
        QTest::addRow("cached alias") << u"track_name=interlude&artist_name=mira+kestrel&__cached"_s << 200
                                      << qint64(88213);
    }

    void getMatching()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(qint64, id);
        const QString path = query.contains(u"__cached") ? u"/api/get-cached?"_s : u"/lrclib/api/get?"_s;
        const Answer a = fetch(path + query);
        QCOMPARE(a.status, status);
        QCOMPARE(a.contentType, QByteArray("application/json"));
        const Json body = vell::parseJson(a.body);
        if (status == 200)
            QCOMPARE(body["id"].get<qint64>(), id);
        else
            QCOMPARE(a.body,
                QByteArray(R"({"message":"Failed to find specified track","name":"TrackNotFound","statusCode":404})"));
    }

    void recordShape()
    {
        Answer a = fetch(u"/api/get/5530042"_s);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body,
            u"{\"id\":5530042,\"name\":\"夜空のノート\",\"trackName\":\"夜空のノート\",\"artistName\":\"さくら通り\","
            u"\"albumName\":\"季節の手紙\",\"duration\":187.5,\"instrumental\":false,\"plainLyrics\":\"夜空\","
            u"\"syncedLyrics\":null}"_s.toUtf8());
        // Synced text without plain text gets a plain copy; durations are floats.
        const Json synced = vell::parseJson(fetch(u"/api/get/30"_s).body);
        QCOMPARE(vell::dumpJson(synced["duration"]), std::string("214.0"));
        QCOMPARE(synced["plainLyrics"].get<std::string>(), std::string("Paper lanterns\nI counted"));
        // Instrumental by tag; empty texts are null.
        const Json instrumental = vell::parseJson(fetch(u"/api/get/88213"_s).body);
        QVERIFY(instrumental["instrumental"].get<bool>());
        QVERIFY(instrumental["syncedLyrics"].is_null());
        const Json empty = vell::parseJson(fetch(u"/api/get/7"_s).body);
        QVERIFY(
            empty["plainLyrics"].is_null() && empty["syncedLyrics"].is_null() && !empty["instrumental"].get<bool>());

        m_lrclib.quirks = { true, true, true };
        const Json quirky = vell::parseJson(fetch(u"/api/get/30"_s).body);
        QCOMPARE(vell::dumpJson(quirky["duration"]), std::string("214"));
        QVERIFY(quirky.contains("lyricsfile"));
        QCOMPARE(fetch(u"/api/get/1"_s).body,
            QByteArray(R"({"code":404,"name":"TrackNotFound","message":"Failed to find specified track"})"));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray text = "text/plain; charset=utf-8";
        const QByteArray json = "application/json";
        QTest::addRow("missing track") << u"/api/get?artist_name=a"_s << 400 << text
                                       << QByteArray("Failed to deserialize query string: missing field `track_name`");
        QTest::addRow("missing artist") << u"/api/get?track_name=a"_s << 400 << text
                                        << QByteArray(
                                               "Failed to deserialize query string: missing field `artist_name`");
        QTest::addRow("empty duration")
            << u"/api/get?track_name=a&artist_name=b&duration="_s << 400 << text
            << QByteArray("Failed to deserialize query string: cannot parse float from empty string");
        QTest::addRow("bad duration") << u"/api/get?track_name=a&artist_name=b&duration=long"_s << 400 << text
                                      << QByteArray("Failed to deserialize query string: invalid float literal");
        QTest::addRow("empty name")
            << u"/api/get?track_name=&artist_name=b"_s << 400 << json
            << QByteArray(R"({"message":"track_name: cannot be empty","name":"ValidationError","statusCode":400})");
        QTest::addRow("duration out of range")
            << u"/api/get?track_name=a&artist_name=b&duration=4000"_s << 400 << json
            << QByteArray(
                   R"({"message":"duration: must be between 1 and 3600","name":"ValidationError","statusCode":400})");
        QTest::addRow("bad id") << u"/api/get/abc"_s << 400 << text
                                << QByteArray("Invalid URL: Cannot parse `abc` to a `i64`");
        QTest::addRow("trailing slash") << u"/api/get/"_s << 404 << QByteArray() << QByteArray();
        QTest::addRow("unknown path") << u"/api/nothing"_s << 404 << QByteArray() << QByteArray();
    }

    void errors()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const Answer a = fetch(target);
        QCOMPARE(a.status, status);
        QCOMPARE(a.contentType, contentType);
        QCOMPARE(a.body, body);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addRow("q: every word, any field, best first")
            << u"q=paper+lanterns+harbour"_s << QList<qint64> { 20, 30 };
        QTest::addRow("q: whole words only") << u"q=lantern"_s << QList<qint64> {};
        QTest::addRow("q wins over fields") << u"q=interlude&track_name=paper"_s << QList<qint64> { 88213 };
        QTest::addRow("fields: title phrase and artist phrase")
            << u"track_name=paper+lanterns&artist_name=quiet+ferries"_s << QList<qint64> { 10, 20, 30 };
        QTest::addRow("fields: words out of order miss") << u"track_name=lanterns+paper"_s << QList<qint64> {};
        QTest::addRow("fields: album phrase") << u"track_name=paper&album_name=other"_s << QList<qint64> { 10 };
        QTest::addRow("artist only is an empty list") << u"artist_name=the+quiet+ferries"_s << QList<qint64> {};
        QTest::addRow("CJK run is one token") << u"q=%E5%A4%9C%E7%A9%BA"_s << QList<qint64> {};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        const Answer a = fetch(u"/lrclib/api/search?"_s + query);
        QCOMPARE(a.status, 200);
        QList<qint64> got;
        for (const Json &r : vell::parseJson(a.body))
            got << r["id"].get<qint64>();
        QCOMPARE(got, ids);
    }

    void searchLimit()
    {
        FakeHttpServer server;
        FakeLrclib many(server, { u"/api"_s });
        QVERIFY(server.start());
        for (int i = 0; i < 25; ++i)
            many.add(vell::parseJson(u"{\"trackName\":\"Echo %1\",\"artistName\":\"A\"}"_s.arg(i).toUtf8()));
        QNetworkRequest request(QUrl(server.origin().toString() + u"/api/search?q=echo"_s));
        const QByteArray body = QCoro::waitFor([&]() -> QCoro::Task<QByteArray> {
            QNetworkReply *reply = m_nam.get(request);
            co_await reply;
            reply->deleteLater();
            co_return reply->readAll();
        }());
        QCOMPARE(vell::parseJson(body).size(), size_t(20));
    }

    void scripts()
    {
        // Scripted answers in order, each for as many requests as asked; delays on top.
        m_server.script(u"/api/search"_s, m_lrclib.error(503), 1);
        m_server.script(u"/api/search"_s, FakeResponse::text("nope", 200), 1);
        m_server.delay(u"/api/search"_s, 150, 1);
        Answer a = fetch(u"/api/search?q=x"_s);
        QCOMPARE(a.status, 503);
        QCOMPARE(a.retryAfter, QByteArray("1"));
        QCOMPARE(vell::parseJson(a.body)["name"].get<std::string>(), std::string("ServerOverloaded"));
        QCOMPARE(fetch(u"/api/search?q=x"_s).body, QByteArray("nope"));
        QCOMPARE(fetch(u"/api/search?q=x"_s).body, QByteArray("[]"));
        QCOMPARE(m_server.targets(), QStringList(3, u"/api/search?q=x"_s));
    }

private:
    FakeHttpServer m_server;
    FakeLrclib m_lrclib { m_server };
    QNetworkAccessManager m_nam;
};

QTEST_GUILESS_MAIN(TestFakeLrclib)
#include "tst_fakelrclib.moc"
