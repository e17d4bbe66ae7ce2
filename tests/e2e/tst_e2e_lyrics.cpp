// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside its own session bus (dbus-run-session): mpv plays a tagged tone over MPRIS, the
// backend's poller reports it, a real main window finds its lyrics on the fake lyrics service
// and shows them synced; a seek through the window's store moves mpv.
#include "backend/shell/backend.h"
#include "e2e/mpvplayer.h"
#include "fakes/fakehttpserver.h"
#include "fakes/fakelrclib.h"
#include "fakes/fakeservice.h"
#include "interface/account/sessionstore.h"
#include "interface/i18n/translator.h"
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/shellbridge/shellbridge.h"
#include "interface/storage/keyvaluestore.h"
#include "support/quickitems.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "interface/window/qmlplugins.h"

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

const e2e::Tone Song { u"Harbour Lights"_s, u"Tide Choir"_s, u"Night Ferry"_s, 60 };

const QString SyncedLrc = u"[ar:Tide Choir]\n[ti:Harbour Lights]\n"
                          u"[00:01.00]Lanterns on the water\n"
                          u"[00:04.50]Carry every word\n"
                          u"[00:08.25]Across the sleeping harbour\n"
                          u"[00:12.00]Until the morning heard\n"_s;

struct Line {
    double start;
    QString text;
};
const QList<Line> ExpectedLines { { 1.0, u"Lanterns on the water"_s }, { 4.5, u"Carry every word"_s },
    { 8.25, u"Across the sleeping harbour"_s }, { 12.0, u"Until the morning heard"_s } };

} // namespace

class TestE2eLyrics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lyricsOfThePlayingSongShowSynced();
    void seekThroughTheStoreMovesThePlayer();
    void theSongsOwnLyricsComeFirst();

private:
    NowPlayingStore *nowPlaying() const { return m_mainRoot->nowPlaying(); }

    QTemporaryDir m_dir;
    fakes::FakeHttpServer m_server;
    std::unique_ptr<fakes::FakeLrclib> m_lrclib;
    std::unique_ptr<fakes::FakeService> m_service;
    std::unique_ptr<e2e::Mpv> m_mpv;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<backend::Backend> m_backend;
    std::unique_ptr<ShellBridge> m_mainBridge, m_overlayBridge;
    std::unique_ptr<Interface> m_mainRoot, m_overlayRoot;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_main, m_overlay;
    QPointer<MainView> m_view;
};

void TestE2eLyrics::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run inside dbus-run-session");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(m_dir.isValid());

    QVERIFY(m_server.start() != 0);
    m_lrclib = std::make_unique<fakes::FakeLrclib>(m_server);
    m_service = std::make_unique<fakes::FakeService>(m_server);
    Json record = Json::object();
    record["trackName"] = toStd(Song.title);
    record["artistName"] = toStd(Song.artist);
    record["albumName"] = toStd(Song.album);
    record["duration"] = double(Song.seconds);
    record["instrumental"] = false;
    record["syncedLyrics"] = toStd(SyncedLrc);
    m_lrclib->add(record);

    const QString tone = m_dir.filePath(u"song.flac"_s);
    const QString made = e2e::makeTone(tone, Song);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    m_mpv = std::make_unique<e2e::Mpv>(QDBusConnection::sessionBus());
    const QString started = m_mpv->start({ tone });
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // As the program starts: backend, both windows, then the set-up routine with the poller.
    const Deployment deployment = Deployment::loopback(m_server.origin());
    m_backend = std::make_unique<backend::Backend>(deployment);
    m_store = std::make_unique<KeyValueStore>(m_dir.filePath(u"kv.sqlite3"_s));
    m_mainBridge = std::make_unique<ShellBridge>(m_backend.get(), u"main"_s);
    m_overlayBridge = std::make_unique<ShellBridge>(m_backend.get(), u"overlay"_s);
    m_mainRoot = std::make_unique<Interface>(m_mainBridge.get(), m_store.get(), false, deployment);
    m_overlayRoot = std::make_unique<Interface>(m_overlayBridge.get(), m_store.get(), true, deployment);
    m_engine = std::make_unique<QQmlEngine>();
    m_main = m_mainRoot->createWindow(*m_engine);
    m_overlay = m_overlayRoot->createWindow(*m_engine);
    QVERIFY(m_main && m_overlay);
    m_backend->attachWindows(m_main, m_overlay);
    const QString error = m_backend->setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_main->show();
    m_view = m_main->findChild<MainView *>();
    QVERIFY(m_view);
    // The main frame is for members: sign in with the demo account's upload token.
    QTRY_VERIFY(m_mainRoot->session()->status() != u"booting"_s);
    QVERIFY(QCoro::waitFor(
        m_mainRoot->session()->loginWithToken(QString::fromLatin1(fakes::FakeService::DemoUploadToken))));
    QTRY_COMPARE(m_view->sessionStatus(), u"signedIn"_s);
}

void TestE2eLyrics::cleanupTestCase()
{
    delete m_main;
    delete m_overlay;
    m_engine.reset();
    m_mainRoot.reset();
    m_overlayRoot.reset();
    m_mainBridge.reset();
    m_overlayBridge.reset();
    m_backend.reset();
    if (m_mpv)
        m_mpv->stop();
}

void TestE2eLyrics::lyricsOfThePlayingSongShowSynced()
{
    const QString key = u"harbour lights|tide choir|60"_s;
    LyricsStore *lyrics = m_view->lyrics();
    QVERIFY(lyrics);
    QTRY_VERIFY_WITH_TIMEOUT(lyrics->state().song == key && lyrics->state().status == u"ready", 8000);

    const auto &track = nowPlaying()->state().track;
    QVERIFY(track);
    QCOMPARE(track->source, u"music"_s);
    QCOMPARE(track->title, Song.title);
    QCOMPARE(track->artist, Song.artist);
    QCOMPARE(track->album, Song.album);
    QVERIFY(track->playing);
    QCOMPARE(nowPlaying()->songKey(), key);

    const LyricsStore::State &state = lyrics->state();
    QVERIFY(state.result);
    QCOMPARE(state.result->kind, LyricsDoc::Kind::Synced);
    QCOMPARE(state.result->origin, u"lrclib"_s);
    QVERIFY(state.timed);
    QCOMPARE(state.timed->size(), ExpectedLines.size());
    for (qsizetype i = 0; i < ExpectedLines.size(); ++i) {
        QCOMPARE(state.timed->at(i).text, ExpectedLines[i].text);
        QCOMPARE(state.timed->at(i).start, ExpectedLines[i].start);
    }
    QTRY_COMPARE(m_view->stage()->screen(), u"synced"_s);
    QCOMPARE(m_view->stage()->lines().size(), ExpectedLines.size());

    // Found by the exact lookup with the player's tags, not by a search.
    const QList<fakes::FakeRequest> &requests = m_server.requests();
    const auto found = std::find_if(requests.begin(), requests.end(),
        [this](const fakes::FakeRequest &r) { return r.path == m_lrclib->path(u"/get"_s); });
    QVERIFY2(found != requests.end(), qPrintable(m_server.paths().join(u", "_s)));
    const fakes::FakeRequest &get = *found;
    QCOMPARE(get.param(u"track_name").value_or(QString()), Song.title);
    QCOMPARE(get.param(u"artist_name").value_or(QString()), Song.artist);
    QCOMPARE(get.param(u"album_name").value_or(QString()), Song.album);
    QCOMPARE(get.param(u"duration").value_or(QString()), u"60"_s);
}

void TestE2eLyrics::seekThroughTheStoreMovesThePlayer()
{
    NowPlayingStore *store = nowPlaying();
    QTRY_VERIFY(store->state().clock && store->state().clock->playing);
    const double before = m_mpv->position().value_or(-1);
    const double target = 9; // in the third line, well ahead of the player
    QVERIFY2(before >= 0 && before < target - 2, qPrintable(QString::number(before)));

    store->seek(target);
    // The display moves at once, without waiting for the player.
    QVERIFY(std::abs(store->position() - target) < 0.05);

    // mpv follows the command ...
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(m_mpv->position().value_or(-1) - target) < 1.0, 3000);
    // ... and the poller, woken by the command, reports the new place.
    QTRY_VERIFY_WITH_TIMEOUT(store->state().track && store->state().track->position >= target - 0.5, 3000);
    QVERIFY(store->state().clock->playing);

    // A report that agreed to within the clock's tolerance nudged the clock by a third of the
    // difference, one that did not snapped it: either way the store is close to mpv now.
    const double mpvBefore = m_mpv->position().value_or(-1);
    const double ours = store->position();
    const double mpvAfter = m_mpv->position().value_or(-1);
    const double theirs = (mpvBefore + mpvAfter) / 2;
    QVERIFY2(std::abs(ours - theirs) < 0.2, qPrintable(u"store %1 s, mpv %2 s"_s.arg(ours).arg(theirs)));

    // The stage follows the store: the line sung at the new place is the current one.
    m_view->stage()->tick();
    QCOMPARE(m_view->stage()->currentIndex(), 2);
}

void TestE2eLyrics::theSongsOwnLyricsComeFirst()
{
    // A song of the user's own with synced lyrics in its tags, which LRCLIB does not know: mpv
    // names its file over MPRIS and the window sings it, naming where the lyrics came from.
    const e2e::Tone own { u"Kitchen Song"_s, u"Home Taper"_s, u"Tapes"_s, 60, false,
        u"[00:00.50]Kettle on the stove\n[00:30.00]Rain upon the glass\n"_s };
    const QString file = m_dir.filePath(u"own song.flac"_s);
    const QString made = e2e::makeTone(file, own);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    m_mpv->stop();
    const QString started = m_mpv->start({ file });
    QVERIFY2(started.isEmpty(), qPrintable(started));

    const QString key = u"kitchen song|home taper|60"_s;
    LyricsStore *lyrics = m_view->lyrics();
    QTRY_VERIFY_WITH_TIMEOUT(lyrics->state().song == key && lyrics->state().status == u"ready", 8000);
    QCOMPARE(QUrl(nowPlaying()->state().track->url).toLocalFile(), file);
    QCOMPARE(lyrics->state().result->origin, u"file"_s);
    QCOMPARE(lyrics->state().timed->first().text, u"Kettle on the stove"_s);
    QTRY_COMPARE(m_view->stage()->screen(), u"synced"_s);
    // Read from the file, never asked of LRCLIB.
    const QList<fakes::FakeRequest> &requests = m_server.requests();
    QVERIFY(std::none_of(requests.begin(), requests.end(),
        [](const fakes::FakeRequest &r) { return r.param(u"track_name").value_or(QString()) == u"Kitchen Song"; }));

    // The user saves a .lrc beside the file and plays the song again from its start: it shows.
    NowPlayingStore *store = nowPlaying();
    store->seek(20);
    QTRY_VERIFY_WITH_TIMEOUT(store->state().track && store->state().track->position >= 19, 3000);
    QFile beside(m_dir.filePath(u"own song.lrc"_s));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.write("[00:00.50]Saved beside the file\n[00:30.00]Sung from the start\n");
    beside.close();
    store->seek(0);
    QTRY_COMPARE_WITH_TIMEOUT(lyrics->state().timed->first().text, u"Saved beside the file"_s, 4000);
    QCOMPARE(lyrics->state().result->origin, u"file"_s);

    QQuickItem *origin = test::findItem(m_main->contentItem(), u"originLabel"_s);
    QVERIFY(origin);
    QTRY_COMPARE(origin->property("text").toString(), m_view->tr()->t(u"origin.file"_s));
    QVERIFY(origin->isVisible());
    if (const QByteArray shots = qgetenv("VELL_E2E_SHOTS"); !shots.isEmpty()) {
        m_view->stage()->tick();
        QTest::qWait(300);
        QVERIFY(m_main->grabWindow().save(QFile::decodeName(shots) + u"/own-lyrics.png"_s));
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    TestE2eLyrics test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_lyrics.moc"
