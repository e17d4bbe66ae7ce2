// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis store against the fake member service: checks, runs, the request counter, the
// button's states and the failures' notices.
#include "fakes/fakeanalysis.h"
#include "fakes/fakeservice.h"
#include "interface/account/accountbridge.h"
#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/learn/store/analysisstore.h"
#include "interface/learn/store/sampleanalysis.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/text/analysiskey.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;
using fakes::FakeResponse;
using fakes::FakeService;

namespace {

const QString lookupPrefix = u"/api/v1/lyrics/analysis/"_s;
const QString analyzePath = u"/api/v1/lyrics/analyze"_s;

QList<TimedLine> demoLines()
{
    return buildTimedLines(parseLrc(demoSongLrc()).lines);
}

QList<TimedLine> linesOf(const QStringList &texts)
{
    QList<TimedLine> lines;
    double at = 0;
    for (const QString &text : texts) {
        lines.append(TimedLine { at, at + 3, text, { TimedSeg { text, at, at + 3 } } });
        at += 4;
    }
    return lines;
}

const QStringList songTexts { u"白い灯台が 夜の海を照らす"_s, u"波の音だけが 胸の奥で響く"_s };

// A signed-in member (unless asked otherwise) with gloss "en", against a fresh fake service.
struct Fixture {
    fakes::FakeHttpServer server;
    FakeService service { server };
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> keyValues;
    std::unique_ptr<test::AccountBridge> bridge;
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<SessionStore> session;
    SettingsStore settings { nullptr };
    std::unique_ptr<AnalysisStore> store;

    explicit Fixture(bool signIn = true)
    {
        server.start();
        keyValues = std::make_unique<KeyValueStore>(dir.filePath(u"store.sqlite3"_s));
        bridge = std::make_unique<test::AccountBridge>(Deployment::loopback(server.origin()));
        client = std::make_unique<ServiceClient>(bridge.get(), server.origin());
        session = std::make_unique<SessionStore>(client.get(), bridge.get(), keyValues.get());
        if (signIn)
            QCoro::waitFor(session->loginWithToken(QString::fromLatin1(FakeService::DemoUploadToken)));
        settings.set(u"gloss"_s, u"en"_s);
        store = std::make_unique<AnalysisStore>(client.get(), session.get(), &settings);
        server.clearRequests();
    }
    // Requests to the analysis endpoints.
    int lookups() const
    {
        const QStringList paths = server.paths();
        return int(
            std::count_if(paths.cbegin(), paths.cend(), [](const QString &p) { return p.startsWith(lookupPrefix); }));
    }
    int analyses() const { return int(server.paths().count(analyzePath)); }
    QString keyFor(const QStringList &texts, const QString &lang = u"ja"_s) const
    {
        return analysisKey(lang, settings.gloss(), prepareAnalysisLines(texts));
    }
    void check(const QList<TimedLine> &lines, const QString &lang = u"ja"_s)
    {
        QCoro::waitFor(store->check(lang, lines));
    }
};

} // namespace

Q_DECLARE_METATYPE(FakeService::Hostile)

class TestAnalysisStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demoSample_data();
    void demoSample();
    void lookup_data();
    void lookup();
    void unusableLinesStayIdle_data();
    void unusableLinesStayIdle();
    void runAnalysesAndKeeps();
    void runFailure_data();
    void runFailure();
    void hostileAnswersAreRefused_data();
    void hostileAnswersAreRefused();
    void mostSpansAllowedAreAccepted();
    void glossChangeDropsALateRun();
    void resetDropsALateLookup();
    void runWithoutLinesFails();
    void button();
    void fakeAnalysisCoversTheLines();
};

void TestAnalysisStore::demoSample_data()
{
    QTest::addColumn<QString>("gloss");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("lookups");
    QTest::addRow("zh-TW, signed out") << u"zh-TW"_s << false << u"ready"_s << 0;
    QTest::addRow("zh-TW, signed in") << u"zh-TW"_s << true << u"ready"_s << 0;
    QTest::addRow("en: looked up like any song") << u"en"_s << true << u"available"_s << 1;
}

void TestAnalysisStore::demoSample()
{
    QFETCH(QString, gloss);
    QFETCH(bool, signedIn);
    QFETCH(QString, status);
    QFETCH(int, lookups);
    Fixture f(signedIn);
    f.settings.set(u"gloss"_s, gloss);
    QSignalSpy changes(f.store.get(), &AnalysisStore::changed);
    f.check(demoLines());
    QCOMPARE(f.store->status(), status);
    QCOMPARE(f.lookups(), lookups);
    QCOMPARE(f.server.requests().size(), lookups);
    QCOMPARE(f.store->state().analysis.has_value(), status == u"ready");
    if (status == u"ready") {
        QCOMPARE(*f.store->state().analysis, sampleAnalysis());
        QCOMPARE(f.store->state().key, sampleAnalysisKey());
    }
    QCOMPARE(f.store->state().lines, prepareAnalysisLines(demoLines()));
    QVERIFY(changes.size() >= 2); // "checking" first
}

void TestAnalysisStore::lookup_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::addRow("kept by the service") << u"stored"_s << u"ready"_s;
    QTest::addRow("404") << u"none"_s << u"available"_s;
    QTest::addRow("no network") << u"offline"_s << u"available"_s;
    QTest::addRow("500") << u"500"_s << u"available"_s;
    QTest::addRow("a malformed record") << u"malformed"_s << u"available"_s;
    QTest::addRow("signed out") << u"signedOut"_s << u"available"_s;
}

void TestAnalysisStore::lookup()
{
    QFETCH(QString, how);
    QFETCH(QString, status);
    Fixture f(how != u"signedOut");
    const QString key = f.keyFor(songTexts);
    const Json stored = fakes::sketchAnalysis(u"ja"_s, u"en"_s, songTexts);
    if (how == u"stored")
        f.service.addAnalysis(key, stored);
    if (how == u"malformed")
        f.service.addAnalysis(key, Json::array());
    if (how == u"offline")
        f.bridge->offline = true;
    if (how == u"500")
        f.server.script(lookupPrefix + key, FakeResponse::json(Json::object(), 500));
    f.check(linesOf(songTexts));
    QCOMPARE(f.store->status(), status);
    QCOMPARE(f.store->state().key, key);
    QCOMPARE(f.store->state().lang, u"ja"_s);
    if (how == u"stored")
        QVERIFY(f.store->state().analysis->toJson() == stored);
    else
        QVERIFY(!f.store->state().analysis);
    QCOMPARE(f.lookups(), how == u"offline" || how == u"signedOut" ? 0 : 1);
    QCOMPARE(f.analyses(), 0);
}

void TestAnalysisStore::unusableLinesStayIdle_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addRow("no lines") << QStringList {};
    QTest::addRow("blank lines") << QStringList { u" "_s, u"\u3000\t"_s };
    QTest::addRow("all over 200 units") << QStringList { QString(201, u'あ'), QString(300, u'x') };
}

void TestAnalysisStore::unusableLinesStayIdle()
{
    QFETCH(QStringList, texts);
    Fixture f;
    f.check(linesOf(songTexts));
    QCOMPARE(f.store->status(), u"available"_s);
    f.server.clearRequests();
    f.check(linesOf(texts));
    QCOMPARE(f.store->status(), u"idle"_s);
    QVERIFY(!f.store->buttonShown());
    QVERIFY(f.store->state().key.isNull());
    QVERIFY(f.store->state().lines.isEmpty());
    QCOMPARE(f.server.requests().size(), 0);
}

void TestAnalysisStore::runAnalysesAndKeeps()
{
    Fixture f;
    f.check(linesOf(songTexts));
    QCOMPARE(f.store->status(), u"available"_s);
    QSignalSpy failed(f.store.get(), &AnalysisStore::failed);
    f.store->press();
    QCOMPARE(f.store->status(), u"analyzing"_s);
    QVERIFY(f.store->analyzing());
    QTRY_COMPARE(f.store->status(), u"ready"_s);
    QCOMPARE(failed.size(), 0);
    // The body: lang, gloss at the moment of the run, the prepared lines, in that order.
    const Json body = parseJson(f.server.requests().last().body);
    QCOMPARE(QString::fromStdString(body.dump()),
        u"{\"lang\":\"ja\",\"gloss\":\"en\",\"lines\":[\"白い灯台が 夜の海を照らす\",\"波の音だけが 胸の奥で響く\"]}"_s);
    const Analysis &analysis = *f.store->state().analysis;
    QCOMPARE(analysis.lines.size(), 2);
    QCOMPARE(analysis.lines.at(0).text, songTexts.at(0));
    QCOMPARE(analysis.lines.at(0).tokens.at(1).r, u"とうだい"_s);

    // Another member (or this one, later) finds it by one lookup.
    f.store->reset();
    f.server.clearRequests();
    f.check(linesOf(songTexts));
    QCOMPARE(f.store->status(), u"ready"_s);
    QCOMPARE(*f.store->state().analysis, analysis);
    QCOMPARE(f.lookups(), 1);
    QCOMPARE(f.analyses(), 0);
}

void TestAnalysisStore::runFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("notice");
    QTest::addRow("no network") << u"offline"_s << u"analyze.errNetwork"_s;
    QTest::addRow("500") << u"500"_s << u"analyze.errGeneric"_s;
    QTest::addRow("429 with a code") << u"429"_s << u"analyze.errGeneric"_s;
    QTest::addRow("a reply without an analysis") << u"empty"_s << u"analyze.errGeneric"_s;
}

void TestAnalysisStore::runFailure()
{
    QFETCH(QString, how);
    QFETCH(QString, notice);
    Fixture f;
    f.check(linesOf(songTexts));
    const AnalysisStore::State before = f.store->state();
    if (how == u"offline")
        f.bridge->offline = true;
    if (how == u"500")
        f.server.script(analyzePath, FakeResponse::json(Json::object(), 500));
    if (how == u"429")
        f.server.script(analyzePath, FakeResponse::json(Json::parse(R"({"error":"rate_limited"})"), 429));
    if (how == u"empty")
        f.server.script(analyzePath, FakeResponse::json(Json::object()));
    QSignalSpy failed(f.store.get(), &AnalysisStore::failed);
    const Result<Done> outcome = QCoro::waitFor(f.store->run());
    QVERIFY(!outcome);
    QCOMPARE(outcome.failure().isNetwork(), how == u"offline");
    QCOMPARE(AnalysisStore::failureNotice(outcome.failure()), notice);
    QCOMPARE(f.store->state(), before); // "available", the lines as they were
    QCOMPARE(failed.size(), 0); // only the button shows notices

    f.store->press();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), notice);
    QCOMPARE(f.store->status(), u"available"_s);
}

void TestAnalysisStore::hostileAnswersAreRefused_data()
{
    QTest::addColumn<FakeService::Hostile>("how");
    QTest::addColumn<QString>("reason");
    QTest::addRow("a flood of tokens") << FakeService::Hostile::TokenFlood << u"20000 tokens on a line of"_s;
    QTest::addRow("spans over everything") << FakeService::Hostile::SpansOverEverything << u"5000 spans on a line"_s;
    QTest::addRow("offsets outside the text") << FakeService::Hostile::OffsetsOutside << u"after the line's"_s;
    QTest::addRow("a 40 MB answer") << FakeService::Hostile::Answer40MB
                                    << u"answer too large (more than 16777216 bytes)"_s;
}

void TestAnalysisStore::hostileAnswersAreRefused()
{
    QFETCH(FakeService::Hostile, how);
    QFETCH(QString, reason);
    Fixture f;
    f.service.hostileAnalysis = how;
    f.check(linesOf(songTexts));
    QCOMPARE(f.store->status(), u"available"_s);

    // The run fails with the notice for anything but the network; the lines stay as they were.
    const AnalysisStore::State before = f.store->state();
    const Result<Done> outcome = QCoro::waitFor(f.store->run());
    QVERIFY(!outcome);
    QVERIFY2(outcome.failure().message.contains(reason), qPrintable(outcome.failure().message));
    QCOMPARE(AnalysisStore::failureNotice(outcome.failure()), u"analyze.errGeneric"_s);
    QCOMPARE(f.store->state(), before);

    // The record the service now keeps, shared with every member, is refused on lookup too.
    QCOMPARE(f.service.analyses().size(), 1);
    f.store->reset();
    f.server.clearRequests();
    f.check(linesOf(songTexts));
    QCOMPARE(f.lookups(), 1);
    QCOMPARE(f.store->status(), u"available"_s);
    QVERIFY(!f.store->state().analysis);
}

void TestAnalysisStore::mostSpansAllowedAreAccepted()
{
    Fixture f;
    f.service.hostileAnalysis = FakeService::Hostile::SpansAtTheBound;
    f.check(linesOf(songTexts));
    const Result<Done> outcome = QCoro::waitFor(f.store->run());
    QVERIFY2(outcome, outcome ? "" : qPrintable(outcome.failure().message));
    QCOMPARE(f.store->status(), u"ready"_s);
    for (const AnalysisLine &line : f.store->state().analysis->lines)
        QCOMPARE(line.spans.size(), 2 * line.tokens.size());
}

void TestAnalysisStore::glossChangeDropsALateRun()
{
    Fixture f;
    f.check(linesOf(songTexts));
    f.server.delay(analyzePath, 400, 1);
    auto run = f.store->run();
    QCOMPARE(f.store->status(), u"analyzing"_s);
    QTRY_COMPARE(f.analyses(), 1);
    // The gloss changes while the run is under way: a new check with a new key.
    f.settings.set(u"gloss"_s, u"ja"_s);
    auto recheck = f.store->check(u"ja"_s, linesOf(songTexts));
    QCOMPARE(f.store->status(), u"checking"_s);
    QCOMPARE(f.store->state().key, f.keyFor(songTexts));
    QCoro::waitFor(std::move(recheck));
    QCOMPARE(f.store->status(), u"available"_s); // nothing kept for gloss "ja"
    const Result<Done> outcome = QCoro::waitFor(std::move(run));
    QVERIFY(outcome); // the service answered, but too late to be shown
    QCOMPARE(f.store->status(), u"available"_s);
    QVERIFY(!f.store->state().analysis);
}

void TestAnalysisStore::resetDropsALateLookup()
{
    Fixture f;
    f.service.addAnalysis(f.keyFor(songTexts), fakes::sketchAnalysis(u"ja"_s, u"en"_s, songTexts));
    f.server.delay(lookupPrefix + f.keyFor(songTexts), 300, 1);
    auto check = f.store->check(u"ja"_s, linesOf(songTexts));
    QCOMPARE(f.store->status(), u"checking"_s);
    f.store->reset();
    QCOMPARE(f.store->status(), u"idle"_s);
    QCoro::waitFor(std::move(check));
    QCOMPARE(f.store->status(), u"idle"_s);
    QVERIFY(!f.store->state().analysis);
}

void TestAnalysisStore::runWithoutLinesFails()
{
    Fixture f;
    const Result<Done> outcome = QCoro::waitFor(f.store->run());
    QVERIFY(!outcome);
    QCOMPARE(outcome.failure().message, u"nothing to analyse"_s);
    QCOMPARE(f.store->status(), u"idle"_s);
    QCOMPARE(f.server.requests().size(), 0);
}

void TestAnalysisStore::button()
{
    Fixture f;
    struct Look {
        bool shown, toggle, pressable, checked;
        QString label, tooltip;
        bool operator==(const Look &) const = default;
    };
    const auto look = [&f] {
        const AnalysisStore &s = *f.store;
        return Look { s.buttonShown(), s.toggle(), s.pressable(), s.checked(), s.labelKey(), s.tooltipKey() };
    };
    QCOMPARE(look(), (Look { false, false, false, false, u"analyze.button"_s, u"analyze.buttonTitle"_s }));
    f.server.delay(analyzePath, 200, 1);
    f.check(linesOf(songTexts));
    QCOMPARE(look(), (Look { true, false, true, false, u"analyze.button"_s, u"analyze.buttonTitle"_s }));
    f.store->press();
    QCOMPARE(look(), (Look { true, false, false, false, u"analyze.running"_s, u"analyze.buttonTitle"_s }));
    f.store->press(); // cannot be pressed while under way
    QTRY_COMPARE(f.store->status(), u"ready"_s);
    QCOMPARE(f.analyses(), 1);
    QVERIFY(f.settings.analysisOn());
    QCOMPARE(look(), (Look { true, true, false, true, u"analyze.toggle"_s, u"analyze.hide"_s }));
    // The toggle hides the analysis and keeps it; pressed again it shows it with no request.
    QSignalSpy changes(f.store.get(), &AnalysisStore::changed);
    f.server.clearRequests();
    f.store->press();
    QVERIFY(!f.settings.analysisOn());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(look(), (Look { true, true, false, false, u"analyze.toggle"_s, u"analyze.show"_s }));
    QCOMPARE(f.store->status(), u"ready"_s);
    QVERIFY(f.store->state().analysis);
    f.store->press();
    QVERIFY(f.settings.analysisOn());
    QCOMPARE(f.server.requests().size(), 0);
}

void TestAnalysisStore::fakeAnalysisCoversTheLines()
{
    // The fake's analyses read back as records whose tokens spell each line.
    const QStringList texts { u"白い灯台が 夜の海を照らす"_s, u"Oh, let the morning take its time"_s,
        u"비 오는 오후에"_s };
    const std::optional<Analysis> analysis = Analysis::fromJson(fakes::sketchAnalysis(u"ja"_s, u"en"_s, texts));
    QVERIFY(analysis);
    QCOMPARE(analysis->lines.size(), texts.size());
    for (const AnalysisLine &line : analysis->lines) {
        QString spelled;
        for (const Token &t : line.tokens)
            spelled += t.t;
        QCOMPARE(spelled, line.text);
        QVERIFY(!line.tokens.isEmpty());
    }
    QCOMPARE(analysis->lines.at(0).ro, u"Shiroi toudai ga yoru no umi o terasu"_s);
    QCOMPARE(analysis->lines.at(0).spans.at(0).label, u"灯台が"_s);
}

QTEST_GUILESS_MAIN(TestAnalysisStore)
#include "tst_analysisstore.moc"
