// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis in the real main window: a signed-in member plays a song of the demo's lyrics
// service, the top bar offers the analysis, running it through the fake service shows the
// analysed lines; songs without timed lines get no button.
#include "fakes/fakeanalysis.h"
#include "fakes/fakelrclib.h"
#include "fakes/fakeservice.h"
#include "interface/account/accountbridge.h"
#include "interface/account/sessionstore.h"
#include "interface/learn/store/analysisstore.h"
#include "interface/lyricview/lyricline.h"
#include "interface/main/mainview.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/playback/playbackclock.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/quickitems.h"

#include <QApplication>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;
using fakes::FakeResponse;
using fakes::FakeService;

class TestAnalysisWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buttonRunsTheAnalysis();
    void failedRunShowsItsNotice();
    void keptAnalysisShowsAtOnce();
    void rowChangesKeepTheCurrentLine_data();
    void rowChangesKeepTheCurrentLine();
    void noButtonWithoutTimedLines_data();
    void noButtonWithoutTimedLines();

private:
    void play(const QString &title, const QString &artist, double duration, double position = 3);
    QQuickItem *button() const;
    bool analysed() const; // some displayed line carries readings
    double currentLineMiddle() const; // in the window, -1 without a current line
    double currentRowsMiddle() const; // of all the current line's rows, in the window; -1 without one
    double stageMark() const; // 42 % down the synced view, in the window
    int serviceRequests() const;

    QTemporaryDir m_dir;
    std::unique_ptr<fakes::FakeHttpServer> m_server;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<fakes::FakeLrclib> m_lrclib;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<test::AccountBridge> m_bridge;
    std::unique_ptr<Interface> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    MainView *m_view = nullptr;
    int m_run = 0;
};

void TestAnalysisWindow::init()
{
    QQuickStyle::setStyle(u"Basic"_s);
    m_server = std::make_unique<fakes::FakeHttpServer>();
    m_service = std::make_unique<FakeService>(*m_server);
    m_lrclib = std::make_unique<fakes::FakeLrclib>(*m_server, QStringList { u"/lrclib/api"_s });
    QFile songs(QStringLiteral(VELL_SOURCE_DIR "/demo/songs.json"));
    QVERIFY(songs.open(QIODevice::ReadOnly));
    QVERIFY(m_lrclib->addAll(parseJson(songs.readAll())));
    Json plain = Json::object();
    plain["trackName"] = "Plain Song";
    plain["artistName"] = "Nobody";
    plain["duration"] = 60.0;
    plain["plainLyrics"] = "只有文字\n沒有時間";
    m_lrclib->add(plain);
    // 64 lines of the Japanese song over three minutes: the current line far down the column.
    QString lrc;
    const QStringList texts = { u"白い灯台が 夜の海を照らす"_s, u"波の音だけが 胸の奥で響く"_s,
        u"遠い船の影 ひとつずつ数えて"_s, u"眠れない夜に 小さな歌を歌う"_s, u"ねえ 聞こえるかな"_s, u"風に乗せた言葉"_s,
        u"明日の朝には きっと届くはず"_s, u"光よ 回れ 迷う人のために"_s, u"光よ 回れ 帰る道を見せて"_s,
        u"砂に書いた名前 潮が連れてゆく"_s, u"それでも僕は ここで待っている"_s };
    for (int i = 0; i < 64; ++i) {
        const double t = 3 + i * 2.7;
        lrc += u"[%1:%2]%3\n"_s.arg(int(t / 60), 2, 10, QChar(u'0'))
                   .arg(std::fmod(t, 60), 5, 'f', 2, QChar(u'0'))
                   .arg(texts.at(i % texts.size()));
    }
    Json long_ = Json::object();
    long_["trackName"] = "Long Song";
    long_["artistName"] = "Harbour";
    long_["duration"] = 180.0;
    long_["syncedLyrics"] = toStd(lrc);
    m_lrclib->add(long_);
    QVERIFY(m_server->start());
    m_kv = std::make_unique<KeyValueStore>(m_dir.filePath(u"kv%1.sqlite3"_s.arg(++m_run)));
    const Deployment deployment = Deployment::loopback(m_server->origin());
    m_bridge = std::make_unique<test::AccountBridge>(deployment);
    m_bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
    m_root = std::make_unique<Interface>(m_bridge.get(), m_kv.get(), false, deployment);
    m_root->settings()->set(u"uiLang"_s, u"en"_s);
    m_root->settings()->set(u"gloss"_s, u"en"_s);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    QVERIFY(vell::test::showAtSize(m_window, QSize(1100, 720)));
    QTRY_COMPARE(m_root->session()->status(), u"signedIn"_s);
    m_view = m_window->findChild<MainView *>();
    QVERIFY(m_view);
    QTRY_VERIFY(button()); // the main frame is up
}

void TestAnalysisWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
    m_bridge.reset();
    m_lrclib.reset();
    m_service.reset();
    m_server.reset();
}

void TestAnalysisWindow::play(const QString &title, const QString &artist, double duration, double position)
{
    PlayingTrack track;
    track.source = u"music"_s;
    track.title = title;
    track.artist = artist;
    track.duration = duration;
    track.position = position;
    track.trackId = title;
    NowPlaying report;
    report.track = track;
    m_root->nowPlaying()->apply(report, m_root->clock()->now());
}

QQuickItem *TestAnalysisWindow::button() const
{
    return test::findItem(m_window->contentItem(), u"analysisButton"_s);
}

bool TestAnalysisWindow::analysed() const
{
    for (const QVariant &line : m_view->stage()->lines())
        for (const QVariant &seg : line.toMap().value(u"segs"_s).toList())
            if (seg.toMap().contains(u"parts"_s))
                return true;
    return false;
}

double TestAnalysisWindow::currentLineMiddle() const
{
    for (QQuickItem *item : test::lyricLineItems(m_window->contentItem())) {
        auto *line = qobject_cast<LyricLine *>(item);
        if (line && line->fill() == LyricLine::Fill::Current && line->isVisible())
            return line->mapToScene(QPointF(0, line->height() / 2)).y();
    }
    return -1;
}

double TestAnalysisWindow::currentRowsMiddle() const
{
    for (QQuickItem *item : test::lyricLineItems(m_window->contentItem())) {
        auto *line = qobject_cast<LyricLine *>(item);
        // The original row sits in the rows of its line, shown or not.
        QQuickItem *box = line && line->parentItem() ? line->parentItem()->parentItem() : nullptr;
        if (box && line->fill() == LyricLine::Fill::Current && box->isVisible())
            return box->mapToScene(QPointF(0, box->height() / 2)).y();
    }
    return -1;
}

double TestAnalysisWindow::stageMark() const
{
    QQuickItem *synced = test::findItem(m_window->contentItem(), u"syncedView"_s);
    return synced ? synced->mapToScene(QPointF(0, 0.42 * synced->height())).y() : -1;
}

int TestAnalysisWindow::serviceRequests() const
{
    const QStringList paths = m_server->paths();
    return int(std::count_if(
        paths.cbegin(), paths.cend(), [](const QString &p) { return p.startsWith(u"/api/v1/lyrics/"_s); }));
}

void TestAnalysisWindow::buttonRunsTheAnalysis()
{
    AnalysisStore *store = m_root->analysis();
    QVERIFY(store);
    QTRY_VERIFY(button());
    QVERIFY(!button()->isVisible());
    play(u"灯台のうた"_s, u"みなとの灯"_s, 52, 40.5);
    QTRY_COMPARE(store->status(), u"available"_s);
    QTRY_VERIFY(button()->isVisible());
    QVERIFY(button()->isEnabled());
    QCOMPARE(button()->property("text").toString(), u"AI analysis"_s);
    QVERIFY(!analysed());
    QTRY_VERIFY(currentLineMiddle() > 0);
    const double middle = currentLineMiddle();

    m_server->delay(u"/api/v1/lyrics/analyze"_s, 300, 1);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, button()->mapToScene(button()->boundingRect().center()).toPoint());
    QCOMPARE(store->status(), u"analyzing"_s);
    // The song moves on to a line further down: the column glides while the analysis arrives.
    play(u"灯台のうた"_s, u"みなとの灯"_s, 52, 44.5);
    QVERIFY(m_view->stage()->analyzing()); // the stage's sweep
    QCOMPARE(button()->property("text").toString(), u"Analyzing, about 30 s"_s);
    QVERIFY(!button()->isEnabled());
    QVERIFY(button()->property("glyphSpinning").toBool());
    QTRY_COMPARE(store->status(), u"ready"_s);
    QVERIFY(!m_view->stage()->analyzing());
    QTRY_VERIFY(analysed());
    QCOMPARE(button()->property("text").toString(), u"Analysis"_s);
    QVERIFY(button()->property("on").toBool());
    QCOMPARE(button()->property("glyph").toString(), u"check"_s);
    // The first line's readings: 灯台 read とうだい.
    bool reading = false;
    for (const QVariant &seg : m_view->stage()->lines().at(0).toMap().value(u"segs"_s).toList())
        for (const QVariant &part : seg.toMap().value(u"parts"_s).toList())
            reading = reading || part.toMap().value(u"ruby"_s).toString() == u"とうだい"_s;
    QVERIFY(reading);
    // The taller analysed lines are put back in their places once the glide is over.
    QTRY_VERIFY(std::abs(currentLineMiddle() - middle) <= 1);

    // The toggle hides the analysis and keeps it; on again it shows it without a request.
    const int requests = serviceRequests();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, button()->mapToScene(button()->boundingRect().center()).toPoint());
    QTRY_VERIFY(!analysed());
    QVERIFY(!m_root->settings()->analysisOn());
    QCOMPARE(button()->property("tooltip").toString(), u"Show the analysis"_s);
    QCOMPARE(store->status(), u"ready"_s);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, button()->mapToScene(button()->boundingRect().center()).toPoint());
    QTRY_VERIFY(analysed());
    QCOMPARE(serviceRequests(), requests);

    // A change of the gloss is a new check: nothing is kept in that gloss yet.
    m_root->settings()->set(u"gloss"_s, u"ja"_s);
    QTRY_COMPARE(store->status(), u"available"_s);
    QVERIFY(!analysed());
    m_root->settings()->set(u"gloss"_s, u"en"_s);
    QTRY_COMPARE(store->status(), u"ready"_s); // found by its key this time
    QTRY_VERIFY(analysed());
}

void TestAnalysisWindow::keptAnalysisShowsAtOnce()
{
    // Plain first: where the current line sits, and the key the service keeps analyses under.
    play(u"Long Song"_s, u"Harbour"_s, 180, 66.5);
    QTRY_COMPARE(m_root->analysis()->status(), u"available"_s);
    QTRY_VERIFY(currentLineMiddle() > 0);
    const double middle = currentLineMiddle();
    const AnalysisStore::State plain = m_root->analysis()->state();
    m_service->addAnalysis(plain.key, fakes::sketchAnalysis(plain.lang, u"en"_s, plain.lines));
    play(u"No Such Song"_s, u"Nobody"_s, 61);
    QTRY_COMPARE(m_root->analysis()->status(), u"idle"_s);

    // When the song comes back its analysis shows as soon as its lyrics do, the current line in
    // its place.
    play(u"Long Song"_s, u"Harbour"_s, 180, 66.5);
    QTRY_COMPARE(m_root->analysis()->status(), u"ready"_s);
    QTRY_VERIFY(analysed());
    QTRY_VERIFY(std::abs(currentLineMiddle() - middle) <= 1);

    // A new start of the window, the session from the credential store: the same, at once.
    delete m_window;
    m_engine.reset();
    m_root = std::make_unique<Interface>(m_bridge.get(), m_kv.get(), false, Deployment::loopback(m_server->origin()));
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(vell::test::showAtSize(m_window, QSize(1100, 720)));
    m_view = m_window->findChild<MainView *>();
    QTRY_VERIFY(button());
    m_server->clearRequests();
    play(u"Long Song"_s, u"Harbour"_s, 180, 66.5);
    QTRY_COMPARE(m_root->analysis()->status(), u"ready"_s);
    QTRY_VERIFY(analysed());
    QTRY_VERIFY(std::abs(currentLineMiddle() - middle) <= 1);
    // Found by its key: no run, one lookup.
    QCOMPARE(serviceRequests(), 1);
}

void TestAnalysisWindow::rowChangesKeepTheCurrentLine_data()
{
    QTest::addColumn<QList<QByteArray>>("steps"); // the rows setting, one change after the other
    QTest::addRow("romanisation on") << QList<QByteArray> { R"([["orig",true],["tr",true],["rom",true]])" };
    QTest::addRow("romanisation on, then moved up")
        << QList<QByteArray> { R"([["orig",true],["tr",true],["rom",true]])",
               R"([["rom",true],["orig",true],["tr",true]])", R"([["orig",true],["rom",true],["tr",true]])" };
    QTest::addRow("original off, then on") << QList<QByteArray> { R"([["orig",false],["tr",true],["rom",true]])",
        R"([["orig",true],["tr",true],["rom",true]])" };
    QTest::addRow("everything but the original off")
        << QList<QByteArray> { R"([["orig",true],["tr",false],["rom",false]])",
               R"([["tr",true],["orig",true],["rom",false]])" };
}

void TestAnalysisWindow::rowChangesKeepTheCurrentLine()
{
    QFETCH(QList<QByteArray>, steps);
    // An analysed song far down, paused: nothing but the row change may move the column.
    play(u"Long Song"_s, u"Harbour"_s, 180, 66.5);
    QTRY_COMPARE(m_root->analysis()->status(), u"available"_s);
    const AnalysisStore::State plain = m_root->analysis()->state();
    m_service->addAnalysis(plain.key, fakes::sketchAnalysis(plain.lang, u"en"_s, plain.lines));
    play(u"No Such Song"_s, u"Nobody"_s, 61);
    QTRY_COMPARE(m_root->analysis()->status(), u"idle"_s);
    play(u"Long Song"_s, u"Harbour"_s, 180, 66.5);
    QTRY_COMPARE(m_root->analysis()->status(), u"ready"_s);
    QTRY_VERIFY(analysed());
    QTRY_VERIFY(currentRowsMiddle() > 0 && std::abs(currentRowsMiddle() - stageMark()) <= 1);

    for (const QByteArray &rows : steps) {
        Json partial = Json::object();
        partial["rows"] = parseJson(rows);
        QVERIFY(m_root->settings()->set(partial));
        // Let the rows lay out and any glide end, then the line must be back at its mark.
        QTest::qWait(800);
        QVERIFY2(std::abs(currentRowsMiddle() - stageMark()) <= 1,
            qPrintable(u"%1: line at %2, mark at %3"_s.arg(QString::fromLatin1(rows))
                           .arg(currentRowsMiddle())
                           .arg(stageMark())));
    }
}

void TestAnalysisWindow::failedRunShowsItsNotice()
{
    play(u"灯台のうた"_s, u"みなとの灯"_s, 52);
    QTRY_COMPARE(m_root->analysis()->status(), u"available"_s);
    m_server->script(u"/api/v1/lyrics/analyze"_s, FakeResponse::json(Json::object(), 503), 1);
    QTRY_VERIFY(button()->isVisible());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, button()->mapToScene(button()->boundingRect().center()).toPoint());
    QTRY_VERIFY(m_view->notices()->visible());
    QCOMPARE(m_view->notices()->msg(), u"The analysis failed. Please try again."_s);
    QCOMPARE(m_view->notices()->kind(), u"error"_s);
    QCOMPARE(m_root->analysis()->status(), u"available"_s);
    QVERIFY(button()->isEnabled());
    QVERIFY(!analysed());
}

void TestAnalysisWindow::noButtonWithoutTimedLines_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<double>("duration");
    QTest::addRow("plain lyrics") << u"Plain Song"_s << u"Nobody"_s << 60.0;
    QTest::addRow("not found") << u"No Such Song"_s << u"Nobody"_s << 61.0;
}

void TestAnalysisWindow::noButtonWithoutTimedLines()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(double, duration);
    // A song with an analysis first, so that going to the other one must take it away.
    play(u"灯台のうた"_s, u"みなとの灯"_s, 52);
    QTRY_COMPARE(m_root->analysis()->status(), u"available"_s);
    play(title, artist, duration);
    QTRY_VERIFY(m_view->stage()->screen() == u"plain"_s || m_view->stage()->screen() == u"notFound"_s);
    QCOMPARE(m_root->analysis()->status(), u"idle"_s);
    QVERIFY(!button()->isVisible());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestAnalysisWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_analysiswindow.moc"
