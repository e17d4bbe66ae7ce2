// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/deployment.h"
#include "core/httpclient.h"
#include "fakes/fakelrclib.h"
#include "interface/bridge/previewbridge.h"
#include "interface/lyrics/lrclib.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;
using vell::fakes::FakeHttpServer;
using vell::fakes::FakeLrclib;
using vell::fakes::FakeResponse;

namespace {

Json json(const char *text)
{
    return parseJson(QByteArray(text));
}

LrclibRecord record(const char *text)
{
    return *LrclibRecord::fromJson(json(text));
}

QString docText(const LyricsDoc &doc)
{
    return QString::fromStdString(dumpJson(doc.toJson()));
}

// A fake service on loopback and a client that reaches it the way the program does.
struct Service {
    FakeHttpServer server;
    FakeLrclib lrclib { server };
    std::unique_ptr<PreviewBridge> bridge;
    Deployment deployment;

    Service()
    {
        server.start();
        deployment = Deployment::loopback(server.origin());
        bridge = std::make_unique<PreviewBridge>(deployment);
    }

    LrclibResult find(const SongQuery &song, int timeoutMs = LrclibClient::DefaultTimeoutMs)
    {
        const LrclibClient client(bridge.get(), deployment, timeoutMs);
        return QCoro::waitFor(client.findLyrics(song));
    }

    // "get", "fields" or "free" for each request the service saw.
    QStringList steps() const
    {
        QStringList list;
        for (const auto &request : server.requests()) {
            if (request.path == lrclib.path(u"/get"_s))
                list << u"get"_s;
            else if (request.path == lrclib.path(u"/search"_s))
                list << (request.param(u"q") ? u"free"_s : u"fields"_s);
            else
                list << request.path;
        }
        return list;
    }
};

} // namespace

class TestLrclib : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanTitle_data();
    void cleanTitle();
    void primaryArtist_data();
    void primaryArtist();
    void matchKey_data();
    void matchKey();
    void score_data();
    void score();
    void bestCandidateRanking();
    void recordToDoc_data();
    void recordToDoc();
    void steps_data();
    void steps();
    void laterFailureLosesEarlierFind();
    void requestShape();
    void serviceVariants();
    void timeOut();
    void hostileAnswers_data();
    void hostileAnswers();
    void recordNumbers();
    void networkFailure();
    void clientGoneMidLookup();
};

void TestLrclib::cleanTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cleaned");
    QTest::addRow("feat in parentheses") << u"Song (feat. Someone)"_s << u"Song"_s;
    QTest::addRow("ft. in parentheses") << u"Song (ft. Someone)"_s << u"Song"_s;
    QTest::addRow("remastered in brackets") << u"Song [Remastered 2011]"_s << u"Song"_s;
    QTest::addRow("dash remaster tail") << u"Song - 2011 Remaster"_s << u"Song"_s;
    QTest::addRow("acoustic stays") << u"Song (Acoustic)"_s << u"Song (Acoustic)"_s;
    QTest::addRow("live without brackets stays") << u"Live Forever"_s << u"Live Forever"_s;
    QTest::addRow("marker inside a word") << u"Song (Club Remix)"_s << u"Song"_s;
    QTest::addRow("without contains with") << u"Song (Without You)"_s << u"Song"_s;
    QTest::addRow("upper case marker") << u"SONG (FEAT. X)"_s << u"SONG"_s;
    QTest::addRow("full-width brackets") << u"歌（Live Version）"_s << u"歌"_s;
    QTest::addRow("lenticular brackets, ver.") << u"歌【MV ver.】"_s << u"歌"_s;
    QTest::addRow("brackets need not pair") << u"Song (Radio Edit] B"_s << u"Song B"_s;
    QTest::addRow("every bracketed note") << u"Song (feat. A) [Live] (Mono)"_s << u"Song"_s;
    QTest::addRow("note in the middle") << u"Song (with B) Part 2"_s << u"Song Part 2"_s;
    QTest::addRow("leftmost dash with a marker later") << u"Up - Down - Live"_s << u"Up"_s;
    QTest::addRow("dash without marker stays") << u"Up - Down"_s << u"Up - Down"_s;
    QTest::addRow("hyphen without blanks stays") << u"Re-Edit Love"_s << u"Re-Edit Love"_s;
    QTest::addRow("brackets then tail") << u"Song (feat. X) - Single Version"_s << u"Song"_s;
    QTest::addRow("trimmed") << u"  Song  "_s << u"Song"_s;
}

void TestLrclib::cleanTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, cleaned);
    QCOMPARE(vell::cleanTitle(title), cleaned);
}

void TestLrclib::primaryArtist_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("primary");
    QTest::addRow("comma and ampersand") << u"A, B & C"_s << u"A"_s;
    QTest::addRow("feat.") << u"A feat. B"_s << u"A"_s;
    QTest::addRow("Feat. any case") << u"A Feat. B"_s << u"A"_s;
    QTest::addRow("ft without stop") << u"A ft B"_s << u"A"_s;
    QTest::addRow("x needs blanks") << u"AxB"_s << u"AxB"_s;
    QTest::addRow("x with blanks") << u"A x B"_s << u"A"_s;
    QTest::addRow("X with blanks") << u"A X B"_s << u"A"_s;
    QTest::addRow("ideographic comma") << u"さくら、ゆき"_s << u"さくら"_s;
    QTest::addRow("semicolon") << u"A;B"_s << u"A"_s;
    QTest::addRow("slash") << u"AC/DC"_s << u"AC"_s;
    QTest::addRow("words that start like a separator") << u"Featherweight Xavier"_s << u"Featherweight Xavier"_s;
    QTest::addRow("empty first part uses the whole") << u" , B "_s << u", B"_s;
    QTest::addRow("single artist trimmed") << u"  Ann  "_s << u"Ann"_s;
}

void TestLrclib::primaryArtist()
{
    QFETCH(QString, artist);
    QFETCH(QString, primary);
    QCOMPARE(vell::primaryArtist(artist), primary);
}

void TestLrclib::matchKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addRow("punctuation and blanks") << u"Hello, World!"_s << u"helloworld"_s;
    QTest::addRow("full-width letters") << u"ＡＢＣ"_s << u"abc"_s;
    QTest::addRow("CJK punctuation") << u"「夜空」のノート。"_s << u"夜空のノート"_s;
    QTest::addRow("symbols stay") << u"A+B=C"_s << u"a+b=c"_s;
    QTest::addRow("accents stay") << u"Ça va"_s << u"çava"_s;
    QTest::addRow("ideographic space") << u"夜\u3000空"_s << u"夜空"_s;
}

void TestLrclib::matchKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(vell::matchKey(text), key);
}

void TestLrclib::score_data()
{
    QTest::addColumn<QByteArray>("recordJson");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<double>("expected");
    QTest::addRow("plain, same title, 1 s off")
        << QByteArray(R"({"id":1,"trackName":"Song","duration":199.0,"plainLyrics":"x"})") << u"Song"_s << 200.0 << true
        << 45.0;
    QTest::addRow("synced, title contains the query, 2 s off")
        << QByteArray(R"({"id":2,"trackName":"Song Extended","duration":202,"syncedLyrics":"[00:01.00]x"})")
        << u"Song"_s << 200.0 << true << 100.0;
    QTest::addRow("query contains the title")
        << QByteArray(R"({"id":2,"trackName":"Song","duration":200,"syncedLyrics":"x"})") << u"Songbird"_s << 200.0
        << true << 110.0;
    QTest::addRow("4 s off is dropped") << QByteArray(
        R"({"id":3,"trackName":"Song","duration":204,"syncedLyrics":"x"})")
                                        << u"Song"_s << 200.0 << false << 0.0;
    QTest::addRow("3 s off is kept") << QByteArray(R"({"id":3,"trackName":"Song","duration":197,"syncedLyrics":"x"})")
                                     << u"Song"_s << 200.0 << true << 115.0;
    QTest::addRow("no duration is dropped")
        << QByteArray(R"({"id":4,"trackName":"Song","duration":null,"syncedLyrics":"x"})") << u"Song"_s << 200.0
        << false << 0.0;
    QTest::addRow("song without duration keeps all, no penalty")
        << QByteArray(R"({"id":4,"trackName":"Song","syncedLyrics":"x"})") << u"Song"_s << 0.0 << true << 130.0;
    QTest::addRow("instrumental") << QByteArray(R"({"id":5,"trackName":"Song","duration":200,"instrumental":true})")
                                  << u"Song"_s << 200.0 << true << 70.0;
    QTest::addRow("synced outweighs instrumental")
        << QByteArray(R"({"id":5,"trackName":"Song","duration":200,"instrumental":true,"syncedLyrics":"x"})")
        << u"Song"_s << 200.0 << true << 130.0;
    QTest::addRow("empty synced counts as absent")
        << QByteArray(R"({"id":6,"trackName":"Song","duration":200,"syncedLyrics":"","plainLyrics":"x"})") << u"Song"_s
        << 200.0 << true << 50.0;
    QTest::addRow("no lyrics at all") << QByteArray(R"({"id":7,"trackName":"Song","duration":200})") << u"Song"_s
                                      << 200.0 << true << 30.0;
    QTest::addRow("other title") << QByteArray(R"({"id":8,"trackName":"Other","duration":200,"syncedLyrics":"x"})")
                                 << u"Song"_s << 200.0 << true << 100.0;
    QTest::addRow("both titles cleaned") << QByteArray(
        R"({"id":9,"trackName":"SONG - 2011 Remaster","duration":200,"plainLyrics":"x"})")
                                         << u"Song (feat. X)"_s << 200.0 << true << 50.0;
    QTest::addRow("fractional difference")
        << QByteArray(R"({"id":10,"trackName":"Song","duration":201.5,"plainLyrics":"x"})") << u"Song"_s << 200.0
        << true << 42.5;
}

void TestLrclib::score()
{
    QFETCH(QByteArray, recordJson);
    QFETCH(QString, title);
    QFETCH(double, duration);
    QFETCH(bool, kept);
    QFETCH(double, expected);
    const LrclibRecord r = *LrclibRecord::fromJson(parseJson(recordJson));
    const SongQuery song { title, u"Anyone"_s, {}, duration };
    QCOMPARE(bestCandidate({ r }, song).has_value(), kept);
    if (kept)
        QCOMPARE(candidateScore(r, song), expected);
}

void TestLrclib::bestCandidateRanking()
{
    const SongQuery song { u"Song"_s, u"Ann"_s, {}, 200 };
    // Dropped at 204 s; 45 for the plain record; 100 for the synced one whose title only contains the query.
    const QList<LrclibRecord> records { record(R"({"id":1,"trackName":"Song","duration":204,"syncedLyrics":"a"})"),
        record(R"({"id":2,"trackName":"Song","duration":199,"plainLyrics":"b"})"),
        record(R"({"id":3,"trackName":"Song Extended","duration":202,"syncedLyrics":"c"})") };
    QCOMPARE(bestCandidate(records, song)->id, 3);
    QCOMPARE(bestCandidate(records.mid(0, 2), song)->id, 2);
    QVERIFY(!bestCandidate(records.mid(0, 1), song));
    QVERIFY(!bestCandidate({}, song));

    // Equal scores keep the service's order; the artist plays no part.
    const QList<LrclibRecord> ties {
        record(R"({"id":8,"trackName":"Song","artistName":"Zed","duration":200,"plainLyrics":"x"})"),
        record(R"({"id":5,"trackName":"Song","artistName":"Ann","duration":200,"plainLyrics":"y"})")
    };
    QCOMPARE(bestCandidate(ties, song)->id, 8);
    QCOMPARE(bestCandidate({ ties[1], ties[0] }, song)->id, 5);
}

void TestLrclib::recordToDoc_data()
{
    QTest::addColumn<QByteArray>("recordJson");
    QTest::addColumn<QString>("doc");
    QTest::addRow("none") << QByteArray() << uR"({"kind":"none"})"_s;
    QTest::addRow("synced") << QByteArray(R"({"id":41,"syncedLyrics":"[00:01.00]a","plainLyrics":"a"})")
                            << uR"({"kind":"synced","lrc":"[00:01.00]a","origin":"lrclib","ref":41})"_s;
    QTest::addRow("instrumental") << QByteArray(R"({"id":42,"instrumental":true,"plainLyrics":"a"})")
                                  << uR"({"kind":"instrumental"})"_s;
    QTest::addRow("plain") << QByteArray(R"({"id":43,"plainLyrics":"a\nb","syncedLyrics":null})")
                           << uR"({"kind":"plain","text":"a\nb","origin":"lrclib","ref":43})"_s;
    QTest::addRow("empty strings are absent")
        << QByteArray(R"({"id":44,"plainLyrics":"","syncedLyrics":""})") << uR"({"kind":"none"})"_s;
    QTest::addRow("synced without id") << QByteArray(R"({"syncedLyrics":"x"})")
                                       << uR"({"kind":"synced","lrc":"x","origin":"lrclib"})"_s;
}

void TestLrclib::recordToDoc()
{
    QFETCH(QByteArray, recordJson);
    QFETCH(QString, doc);
    const std::optional<LrclibRecord> r
        = recordJson.isEmpty() ? std::nullopt : LrclibRecord::fromJson(parseJson(recordJson));
    QCOMPARE(docText(vell::recordToDoc(r)), doc);
}

void TestLrclib::steps_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("scriptEndpoint"); // answered by the script instead of the fake's data
    QTest::addColumn<int>("scriptTimes");
    QTest::addColumn<int>("scriptStatus");
    QTest::addColumn<QByteArray>("scriptBody");
    QTest::addColumn<QStringList>("expectedSteps");
    QTest::addColumn<QString>("expected"); // the document, or the error text

    const QByteArray syncedBlue = R"([{"id":7,"trackName":"Blue","artistName":"Ann","albumName":"Sea","duration":215.0,
        "syncedLyrics":"[00:01.00]la"}])";
    const QByteArray plainBlue = R"([{"id":9,"trackName":"Blue","artistName":"Ann","albumName":"Sea","duration":215.0,
        "plainLyrics":"la"}])";
    // Found only by the free search: "ann" is its album, not its artist.
    const QByteArray syncedElsewhere = R"([{"id":13,"trackName":"Blue","artistName":"The Band","albumName":"Ann",
        "duration":214.0,"syncedLyrics":"[00:02.00]lo"}])";
    const QString blueDoc = uR"({"kind":"synced","lrc":"[00:01.00]la","origin":"lrclib","ref":7})"_s;
    const QString elsewhereDoc = uR"({"kind":"synced","lrc":"[00:02.00]lo","origin":"lrclib","ref":13})"_s;
    const QString none = uR"({"kind":"none"})"_s;
    const QStringList all { u"get"_s, u"fields"_s, u"free"_s };
    const QStringList searches { u"fields"_s, u"free"_s };

    QTest::addRow("exact lookup with synced lyrics")
        << syncedBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.4 << QString() << 0 << 0 << QByteArray()
        << QStringList { u"get"_s } << blueDoc;
    QTest::addRow("exact lookup, instrumental")
        << QByteArray(R"([{"id":8,"trackName":"Blue","artistName":"Ann","albumName":"Sea","duration":215,
           "instrumental":true}])")
        << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << QString() << 0 << 0 << QByteArray() << QStringList { u"get"_s }
        << uR"({"kind":"instrumental"})"_s;
    QTest::addRow("no album skips the exact lookup")
        << syncedBlue << u"Blue"_s << u"Ann"_s << QString() << 215.0 << QString() << 0 << 0 << QByteArray()
        << QStringList { u"fields"_s } << blueDoc;
    QTest::addRow("no duration skips the exact lookup")
        << syncedBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 0.0 << QString() << 0 << 0 << QByteArray()
        << QStringList { u"fields"_s } << blueDoc;
    QTest::addRow("duration the service rejects skips the exact lookup")
        << syncedBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 4000.0 << QString() << 0 << 0 << QByteArray() << searches
        << none;
    QTest::addRow("empty artist skips the exact lookup")
        << syncedBlue << u"Blue"_s << QString() << u"Sea"_s << 215.0 << QString() << 0 << 0 << QByteArray()
        << QStringList { u"fields"_s } << blueDoc;
    QTest::addRow("plain from the exact lookup is not used directly")
        << plainBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << u"/search"_s << -1 << 200 << QByteArray("[]")
        << all << none;
    QTest::addRow("plain found again by the field search")
        << plainBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << QString() << 0 << 0 << QByteArray() << all
        << uR"({"kind":"plain","text":"la","origin":"lrclib","ref":9})"_s;
    QTest::addRow("field search with cleaned names ends with synced lyrics")
        << syncedBlue << u"Blue (feat. Bo)"_s << u"Ann & Bo"_s << u"Sea"_s << 215.0 << QString() << 0 << 0
        << QByteArray() << QStringList { u"get"_s, u"fields"_s } << blueDoc;
    QTest::addRow("synced from the free search") << syncedElsewhere << u"Blue"_s << u"Ann"_s << QString() << 215.0
                                                 << QString() << 0 << 0 << QByteArray() << searches << elsewhereDoc;
    QTest::addRow("field search's plain beats free search's instrumental")
        << QByteArray(R"([{"id":12,"trackName":"Blue","artistName":"Ann","duration":215,"plainLyrics":"mine"},
           {"id":14,"trackName":"Blue","artistName":"The Band","albumName":"Ann","duration":215,"instrumental":true}])")
        << u"Blue"_s << u"Ann"_s << QString() << 215.0 << QString() << 0 << 0 << QByteArray() << searches
        << uR"({"kind":"plain","text":"mine","origin":"lrclib","ref":12})"_s;
    QTest::addRow("free search's instrumental when the field search has nothing")
        << QByteArray(R"([{"id":14,"trackName":"Blue","artistName":"The Band","albumName":"Ann","duration":215,
           "instrumental":true}])")
        << u"Blue"_s << u"Ann"_s << QString() << 215.0 << QString() << 0 << 0 << QByteArray() << searches
        << uR"({"kind":"instrumental"})"_s;
    QTest::addRow("records too far off in duration")
        << QByteArray(R"([{"id":15,"trackName":"Blue","artistName":"Ann","albumName":"Sea","duration":219,
           "syncedLyrics":"x"}])")
        << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << QString() << 0 << 0 << QByteArray() << all << none;
    QTest::addRow("404 everywhere is nothing")
        << syncedBlue << u"Red"_s << u"Ann"_s << u"Sea"_s << 215.0 << u"/search"_s << -1 << 404
        << QByteArray(R"({"message":"Failed to find specified track","name":"TrackNotFound","statusCode":404})") << all
        << none;
    QTest::addRow("500 on the first search fails the lookup")
        << syncedElsewhere << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << u"/search"_s << 1 << 500
        << QByteArray(R"({"message":"Something bad happened","name":"UnknownError","statusCode":500})")
        << QStringList { u"get"_s, u"fields"_s } << u"LRCLIB 500"_s;
    QTest::addRow("overloaded, no retry") << syncedBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << u"/get"_s << -1
                                          << 503 << QByteArray("{}") << QStringList { u"get"_s } << u"LRCLIB 503"_s;
    QTest::addRow("HTML instead of JSON")
        << syncedBlue << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << u"/get"_s << -1 << 200
        << QByteArray("<html>busy</html>") << QStringList { u"get"_s } << u"LRCLIB: the answer is not JSON"_s;
    QTest::addRow("empty body from the search")
        << syncedBlue << u"Blue"_s << u"Ann"_s << QString() << 215.0 << u"/search"_s << -1 << 200 << QByteArray()
        << QStringList { u"fields"_s } << u"LRCLIB: the answer is not JSON"_s;
    QTest::addRow("JSON of another shape counts as nothing")
        << syncedElsewhere << u"Blue"_s << u"Ann"_s << u"Sea"_s << 215.0 << u"/get"_s << -1 << 200
        << QByteArray(R"(["not","a","record"])") << all << elsewhereDoc;
}

void TestLrclib::steps()
{
    QFETCH(QByteArray, records);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(double, duration);
    QFETCH(QString, scriptEndpoint);
    QFETCH(int, scriptTimes);
    QFETCH(int, scriptStatus);
    QFETCH(QByteArray, scriptBody);
    QFETCH(QStringList, expectedSteps);
    QFETCH(QString, expected);

    Service service;
    QVERIFY(service.lrclib.addAll(parseJson(records)));
    if (!scriptEndpoint.isEmpty())
        service.server.script(service.lrclib.path(scriptEndpoint),
            FakeResponse::text(scriptBody, scriptStatus, "application/json"), scriptTimes);

    const LrclibResult result = service.find({ title, artist, album, duration });
    QCOMPARE(service.steps(), expectedSteps);
    QCOMPARE(result.ok ? docText(result.doc) : result.error, expected);
}

void TestLrclib::laterFailureLosesEarlierFind()
{
    Service service;
    const QByteArray plain = R"([{"id":9,"trackName":"Blue","artistName":"Ann","duration":215.0,"plainLyrics":"la"}])";
    service.server.script(service.lrclib.path(u"/search"_s), FakeResponse::text(plain, 200, "application/json"), 1);
    service.server.script(service.lrclib.path(u"/search"_s), service.lrclib.error(500));
    const LrclibResult result = service.find({ u"Blue"_s, u"Ann"_s, {}, 215 });
    QCOMPARE(service.steps(), (QStringList { u"fields"_s, u"free"_s }));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"LRCLIB 500"_s);
}

void TestLrclib::requestShape()
{
    Service service;
    const LrclibResult result = service.find({ u"Café & Bar+"_s, u"Ann Lee feat. Bo"_s, u"Sea/Sky"_s, 214.5 });
    QVERIFY(result.ok);
    QCOMPARE(service.server.targets(),
        (QStringList { u"/lrclib/api/get?track_name=Caf%C3%A9+%26+Bar%2B&artist_name=Ann+Lee+feat.+Bo"
                       u"&album_name=Sea%2FSky&duration=215"_s,
            u"/lrclib/api/search?track_name=Caf%C3%A9+%26+Bar%2B&artist_name=Ann+Lee"_s,
            u"/lrclib/api/search?q=Caf%C3%A9+%26+Bar%2B+Ann+Lee"_s }));
    // What the service decodes is what the player said.
    const auto &first = service.server.requests().first();
    QCOMPARE(first.param(u"track_name"), u"Café & Bar+"_s);
    QCOMPARE(first.param(u"album_name"), u"Sea/Sky"_s);
    for (const auto &request : service.server.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Lrclib-Client"), QByteArray("MabbleVell/0.1.0 (https://vell.orrinmabble.com)"));
    }
}

void TestLrclib::serviceVariants()
{
    // Integer durations, an unknown record key and the documented error shape change nothing.
    Service service;
    service.lrclib.quirks = { true, true, true };
    service.lrclib.add(json(R"({"id":21,"trackName":"Blue","artistName":"Ann","albumName":"Sea","duration":215,
        "plainLyrics":"p","syncedLyrics":"[00:01.00]s"})"));
    LrclibResult result = service.find({ u"Blue"_s, u"Ann"_s, u"Sea"_s, 215 });
    QCOMPARE(docText(result.doc), uR"({"kind":"synced","lrc":"[00:01.00]s","origin":"lrclib","ref":21})"_s);
    service.server.clearRequests();
    result = service.find({ u"Blue"_s, u"Ann"_s, u"Other album"_s, 215 });
    QCOMPARE(service.steps(), (QStringList { u"get"_s, u"fields"_s }));
    QCOMPARE(result.doc.ref, 21);
}

void TestLrclib::timeOut()
{
    Service service;
    service.lrclib.add(json(R"({"trackName":"Blue","artistName":"Ann","albumName":"Sea","duration":215,
        "syncedLyrics":"x"})"));
    service.server.delay(service.lrclib.path(u"/get"_s), 5000);
    QElapsedTimer elapsed;
    elapsed.start();
    const LrclibResult result = service.find({ u"Blue"_s, u"Ann"_s, u"Sea"_s, 215 }, 200);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"LRCLIB: no answer within 200 ms"_s);
    QCOMPARE(service.steps(), QStringList { u"get"_s });
    QVERIFY2(elapsed.elapsed() < 4000, "the lookup waited for the server instead of giving up");
}

void TestLrclib::hostileAnswers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    const QString tooLarge = u"LRCLIB: "_s + HttpClient::tooLargeText(LrclibClient::MaxAnswerBytes);
    QTest::addRow("one byte every 50 ms") << 0 << u"LRCLIB: no answer within 600 ms"_s;
    QTest::addRow("oversized, declared") << 1 << tooLarge;
    QTest::addRow("oversized, not declared") << 2 << tooLarge;
    QTest::addRow("deep value with a sibling key") << 3 << u"LRCLIB: the answer is not JSON"_s;
    QTest::addRow("80000 keys") << 4 << u"LRCLIB: the answer is not JSON"_s;
}

void TestLrclib::hostileAnswers()
{
    QFETCH(int, kind);
    QFETCH(QString, error);
    QTest::failOnWarning(QRegularExpression(u"."_s));
    Service service;
    const QString get = service.lrclib.path(u"/get"_s);
    const QByteArray record = R"({"id":1,"trackName":"Blue","duration":215,"syncedLyrics":"[00:01.00]x"})";
    switch (kind) {
    case 0:
        service.server.script(get, FakeResponse::text(record, 200, "application/json").trickled(50));
        break;
    case 1:
        service.server.script(get, FakeResponse::oversized(200 << 20, true));
        break;
    case 2:
        service.server.script(get, FakeResponse::oversized(200 << 20, false));
        break;
    case 3:
        service.server.script(get,
            FakeResponse::text(
                "{\"x\":" + QByteArray(60000, '[') + QByteArray(60000, ']') + ",\"id\":1}", 200, "application/json"));
        break;
    case 4: {
        QByteArray many = "{";
        for (int i = 0; i < 80000; ++i)
            many += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
        service.server.script(get, FakeResponse::text(many + "}", 200, "application/json"));
        break;
    }
    }
    const LrclibResult result = service.find({ u"Blue"_s, u"Ann"_s, u"Sea"_s, 215 }, 600);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    QCOMPARE(service.steps(), QStringList { u"get"_s });
}

void TestLrclib::recordNumbers()
{
    // Ids and durations out of range count as absent: no undefined conversion, no score.
    for (const char *id : { "1e300", "-1", "1.5", "9007199254740992", "\"7\"" }) {
        const QByteArray text = QByteArray(R"({"id":)") + id + R"(,"duration":1e308})";
        const auto record = LrclibRecord::fromJson(json(text.constData()));
        QVERIFY(record);
        QVERIFY2(!record->id, id);
        QVERIFY(!record->duration);
    }
    QCOMPARE(LrclibRecord::fromJson(json(R"({"id":9007199254740991})"))->id, qint64(9007199254740991));
}

void TestLrclib::networkFailure()
{
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QUrl origin(u"http://127.0.0.1:%1"_s.arg(probe.serverPort()));
    probe.close();
    const Deployment deployment = Deployment::loopback(origin);
    PreviewBridge bridge(deployment);
    const LrclibResult result
        = QCoro::waitFor(LrclibClient(&bridge, deployment).findLyrics({ u"Blue"_s, u"Ann"_s, u"Sea"_s, 215 }));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(u"LRCLIB: "_s), qPrintable(result.error));
}

void TestLrclib::clientGoneMidLookup()
{
    Service service;
    service.lrclib.add(json(R"({"id":3,"trackName":"Blue","artistName":"Ann","duration":215,"syncedLyrics":"x"})"));
    service.server.delay(service.lrclib.path(u"/search"_s), 50);
    auto client = std::make_unique<LrclibClient>(service.bridge.get(), service.deployment);
    QCoro::Task<LrclibResult> task = client->findLyrics({ u"Blue"_s, u"Ann"_s, {}, 215 });
    client.reset();
    const LrclibResult result = QCoro::waitFor(std::move(task));
    QCOMPARE(result.doc.ref, 3);
}

QTEST_GUILESS_MAIN(TestLrclib)
#include "tst_lrclib.moc"
