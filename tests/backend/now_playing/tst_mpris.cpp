// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside its own session bus (dbus-run-session): a real mpv with its MPRIS plugin plays two
// generated tones, and scripted MPRIS players stand in for Spotify and for odd players.
#include "backend/commands/commandtable.h"
#include "backend/now_playing/mpris/mprisplayers.h"
#include "backend/now_playing/playercommands.h"
#include "backend/now_playing/playerservice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace vell;
using namespace vell::backend;

Q_DECLARE_METATYPE(vell::backend::ProbeOutcome)

namespace QTest {
template<> char *toString(const ProbeOutcome &o)
{
    return qstrdup(dumpJson(o.toJson()).c_str());
}
} // namespace QTest

namespace {

const QString MpvName = u"org.mpris.MediaPlayer2.mpv"_s;

bool onBus(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

// An independent reading of mpv's state, through playerctl.
QString playerctl(const QStringList &args)
{
    QProcess p;
    p.start(u"playerctl"_s, QStringList { u"-p"_s, u"mpv"_s } + args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One scripted MPRIS player on the test bus.
class FakePlayer
{
public:
    FakePlayer(const QString &busName, const QJsonObject &state, const QString &dir)
        : m_name(busName)
        , m_state(u"%1/%2-%3.json"_s.arg(dir, busName).arg(++s_count))
        , m_log(u"%1/%2-%3.log"_s.arg(dir, busName).arg(s_count))
    {
        // Files of their own: a player of the same name from an earlier test may still be going.
        setState(state);
        m_process.start(QStringLiteral(VELL_FAKE_MPRIS), { busName, m_state, m_log });
        m_process.waitForReadyRead(10000);
        QTRY_VERIFY_WITH_TIMEOUT(onBus(busName), 10000);
    }
    qint64 pid() const { return m_process.processId(); }
    ~FakePlayer() { stop(); }

    void setState(const QJsonObject &state)
    {
        QFile file(m_state);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(state).toJson());
    }
    QStringList calls() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(3000);
        QTRY_VERIFY(!onBus(m_name));
    }

private:
    static inline int s_count = 0;
    QString m_name;
    QString m_state;
    QString m_log;
    QProcess m_process;
};

// Direct D-Bus reads and calls, for players that playerctl would not tell apart.
QString statusOf(const QString &busName)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        busName, u"/org/mpris/MediaPlayer2"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.mpris.MediaPlayer2.Player"_s << u"PlaybackStatus"_s;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 3000);
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

void callPlayer(const QString &busName, const QString &method)
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        busName, u"/org/mpris/MediaPlayer2"_s, u"org.mpris.MediaPlayer2.Player"_s, method));
}

QString mpvPlugin()
{
    // No user configuration, so the plugin is named explicitly.
    const QString plugin = u"/usr/lib/mpv-mpris/mpris.so"_s;
    return QFile::exists(plugin) ? plugin : u"/etc/mpv/scripts/mpris.so"_s;
}

QStringList mpvArguments(const QStringList &files)
{
    return QStringList { u"--no-config"_s, u"--script="_s + mpvPlugin(), u"--no-video"_s, u"--ao=null"_s,
        u"--no-terminal"_s, u"--idle=yes"_s }
    + files;
}

QJsonObject playerState(const QString &status, const QJsonObject &metadata, qint64 positionMicros)
{
    return QJsonObject { { u"PlaybackStatus"_s, status }, { u"Metadata"_s, metadata },
        { u"Position"_s, double(positionMicros) } };
}

QJsonObject spotifyMetadata(const QJsonValue &trackId)
{
    return QJsonObject { { u"mpris:trackid"_s, trackId }, { u"xesam:title"_s, u"Hit"_s },
        { u"xesam:artist"_s, QJsonArray { u"Band"_s, u"Guest"_s } }, { u"xesam:album"_s, u"LP"_s },
        { u"mpris:length"_s, QJsonObject { { u"t"_s, 215000000.0 } } } };
}

} // namespace

class TestMpris : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void readsProperties_data();
    void readsProperties();
    void probeReportsMpv();
    void playPauseThroughTheCommand();
    void seekThroughTheCommand();
    void nextAndPreviousThroughTheCommand();
    void spotifyNameGivesSpotify();
    void seekWithoutAnObjectPathMovesRelative();
    void playingPlayerStandsForMusic();
    void twoMpvPlayersPauseTheFollowedOne();
    void frozenPlayerDoesNotSlowCommands();
    void oddPlayers();
    void noBusMeansNothingRuns();

private:
    // mpv playing the first tone, as each test that drives it expects.
    void resetMpv();
    Reply command(const char *json);
    NowPlaying report() { return m_service->probeAllPlayers(); }

    QTemporaryDir m_dir;
    QProcess m_mpv;
    MprisPlayers *m_platform = nullptr;
    std::unique_ptr<PlayerService> m_service;
    std::unique_ptr<CommandTable> m_table;
};

void TestMpris::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run inside dbus-run-session");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(m_dir.isValid());
    for (int i : { 1, 2 }) {
        const QString file = m_dir.filePath(u"tone%1.flac"_s.arg(i));
        const int rc = QProcess::execute(u"ffmpeg"_s,
            { u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                u"sine=frequency=%1:duration=30:sample_rate=8000"_s.arg(330 * i), u"-metadata"_s,
                u"title=Probe Song %1"_s.arg(i), u"-metadata"_s, u"artist=Tone Maker"_s, u"-metadata"_s,
                u"album=Test Tones"_s, u"-c:a"_s, u"flac"_s, file });
        QCOMPARE(rc, 0);
    }
    QVERIFY2(QFile::exists(mpvPlugin()), "the mpv-mpris plugin is not installed");
    m_mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mpv.start(u"mpv"_s, mpvArguments({ m_dir.filePath(u"tone1.flac"_s), m_dir.filePath(u"tone2.flac"_s) }));
    QVERIFY(m_mpv.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(onBus(MpvName), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"metadata"_s, u"title"_s }), u"Probe Song 1"_s, 5000);

    auto platform = std::make_unique<MprisPlayers>();
    m_platform = platform.get();
    m_service = std::make_unique<PlayerService>(std::move(platform));
    m_table = std::make_unique<CommandTable>();
    registerPlayerCommands(*m_table, *m_service);
}

void TestMpris::cleanupTestCase()
{
    m_table.reset();
    m_service.reset();
    m_mpv.terminate();
    m_mpv.waitForFinished(3000);
}

void TestMpris::resetMpv()
{
    if (playerctl({ u"metadata"_s, u"title"_s }) != u"Probe Song 1"_s)
        playerctl({ u"previous"_s });
    playerctl({ u"play"_s });
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Playing"_s, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"metadata"_s, u"title"_s }), u"Probe Song 1"_s, 3000);
}

Reply TestMpris::command(const char *json)
{
    return m_table->dispatchBlocking(u"player_command"_s, parseJson(std::string_view(json)));
}

void TestMpris::readsProperties_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<ProbeOutcome>("expected");
    const auto M = PlayerSource::Music;
    const QVariantMap meta { { u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(u"/t/1"_s)) },
        { u"xesam:title"_s, u" Song "_s }, { u"xesam:artist"_s, QStringList { u"A"_s, u"B"_s } },
        { u"xesam:album"_s, u"Al"_s }, { u"mpris:length"_s, QVariant::fromValue(qlonglong(215500000)) } };
    auto with = [](QVariantMap m, const QString &key, const QVariant &value) {
        if (value.isValid())
            m.insert(key, value);
        else
            m.remove(key);
        return m;
    };
    auto props = [](const QString &status, const QVariantMap &metadata, const QVariant &position) {
        QVariantMap p { { u"PlaybackStatus"_s, status }, { u"Metadata"_s, metadata } };
        if (position.isValid())
            p.insert(u"Position"_s, position);
        return p;
    };
    const auto track
        = [](double duration, double position, bool playing, QString artist = u"A, B"_s, QString trackId = u"/t/1"_s) {
              return ProbeOutcome::ofTrack(
                  { PlayerSource::Music, u"Song"_s, std::move(artist), u"Al"_s, duration, position, playing, trackId });
          };

    QTest::addRow("playing") << props(u"Playing"_s, meta, QVariant::fromValue(qlonglong(12250000)))
                             << track(215.5, 12.25, true);
    QTest::addRow("paused") << props(u"Paused"_s, meta, QVariant::fromValue(qlonglong(0))) << track(215.5, 0, false);
    QTest::addRow("stopped") << props(u"Stopped"_s, meta, QVariant()) << ProbeOutcome::stopped();
    QTest::addRow("no metadata") << props(u"Playing"_s, {}, QVariant()) << ProbeOutcome::stopped();
    QTest::addRow("no track") << props(u"Paused"_s,
        { { u"mpris:trackid"_s,
            QVariant::fromValue(QDBusObjectPath(u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s)) } },
        QVariant()) << ProbeOutcome::stopped();
    QTest::addRow("artist as one string") << props(u"Playing"_s, with(meta, u"xesam:artist"_s, u"Solo"_s), QVariant())
                                          << track(215.5, 0, true, u"Solo"_s);
    QTest::addRow("length unsigned") << props(
        u"Paused"_s, with(meta, u"mpris:length"_s, QVariant::fromValue(qulonglong(60000000))), QVariant())
                                     << track(60, 0, false);
    QTest::addRow("length as double") << props(u"Paused"_s, with(meta, u"mpris:length"_s, 1.5e6), QVariant())
                                      << track(1.5, 0, false);
    QTest::addRow("length missing") << props(u"Paused"_s, with(meta, u"mpris:length"_s, QVariant()), QVariant())
                                    << track(0, 0, false);
    QTest::addRow("negative position") << props(u"Playing"_s, meta, QVariant::fromValue(qlonglong(-300000)))
                                       << track(215.5, 0, true);
    QTest::addRow("track id as string") << props(u"Playing"_s, with(meta, u"mpris:trackid"_s, u"spotify:track:x"_s),
        QVariant()) << track(215.5, 0, true, u"A, B"_s, u"spotify:track:x"_s);
    QTest::addRow("title without track id") << props(u"Playing"_s, with(meta, u"mpris:trackid"_s, QVariant()),
        QVariant()) << track(215.5, 0, true, u"A, B"_s, QString());
    // The file that plays and the player's lyrics travel along; other URLs are no file to read.
    auto withFile = [](ProbeOutcome o, QString url, QString lyrics = {}) {
        o.track.url = std::move(url);
        o.track.lyrics = std::move(lyrics);
        return o;
    };
    QTest::addRow("file URL") << props(u"Playing"_s, with(meta, u"xesam:url"_s, u"file:///m/a%20b.flac"_s), QVariant())
                              << withFile(track(215.5, 0, true), u"file:///m/a%20b.flac"_s);
    QTest::addRow("stream URL") << props(u"Playing"_s, with(meta, u"xesam:url"_s, u"https://radio.invalid/x"_s),
        QVariant()) << track(215.5, 0, true);
    QTest::addRow("URL of another type") << props(u"Playing"_s, with(meta, u"xesam:url"_s, 42), QVariant())
                                         << track(215.5, 0, true);
    QTest::addRow("lyrics as text") << props(u"Playing"_s,
        with(with(meta, u"xesam:url"_s, u"file:///m/a.mp3"_s), u"xesam:asText"_s, u"[00:01.00]la\n"_s), QVariant())
                                    << withFile(track(215.5, 0, true), u"file:///m/a.mp3"_s, u"[00:01.00]la\n"_s);
    QTest::addRow("blank lyrics") << props(u"Playing"_s, with(meta, u"xesam:asText"_s, u" \n "_s), QVariant())
                                  << track(215.5, 0, true);
    Q_UNUSED(M);
}

void TestMpris::readsProperties()
{
    QFETCH(QVariantMap, properties);
    QFETCH(ProbeOutcome, expected);
    QCOMPARE(MprisPlayers::fromProperties(PlayerSource::Music, properties), expected);
}

void TestMpris::probeReportsMpv()
{
    resetMpv();
    const auto outcomes = m_platform->probe();
    QCOMPARE(outcomes.size(), size_t(2));
    QCOMPARE(toString(outcomes[1].source), u"spotify"_s);
    QCOMPARE(outcomes[1].outcome, ProbeOutcome::notRunning());

    const NowPlaying record = report();
    QVERIFY(record.track);
    const PlayingTrack &t = *record.track;
    QCOMPARE(toString(t.source), u"music"_s);
    QCOMPARE(t.title, u"Probe Song 1"_s);
    QCOMPARE(t.artist, u"Tone Maker"_s);
    QCOMPARE(t.album, u"Test Tones"_s);
    QVERIFY2(qAbs(t.duration - 30) < 0.5, qPrintable(QString::number(t.duration)));
    QVERIFY(t.position >= 0 && t.position < 30);
    QVERIFY(t.playing);
    QCOMPARE(t.trackId, u"/0"_s);
    QCOMPARE(QUrl(t.url).toLocalFile(), m_dir.filePath(u"tone1.flac"_s));
    QVERIFY(record.denied.empty());
    // The report names the file only when the player does.
    const Json written = t.toJson();
    QCOMPARE(written["url"].get<std::string>(), toStd(t.url));
    QVERIFY(!written.contains("lyrics"));

    // Position is read afresh on every probe.
    QTest::qWait(300);
    QVERIFY(report().track->position > t.position);
}

void TestMpris::playPauseThroughTheCommand()
{
    resetMpv();
    Reply reply = command(R"({"source":"music","action":"playpause"})");
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QVERIFY(reply.value.is_null());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Paused"_s, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!report().track->playing, 2000);
    QVERIFY(m_service->takeWakeRequest());

    QVERIFY(command(R"({"source":"music","action":"playpause"})").ok);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Playing"_s, 2000);
}

void TestMpris::seekThroughTheCommand()
{
    resetMpv();
    const Reply reply = command(R"({"source":"music","action":"seek","position":20})");
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({ u"position"_s }).toDouble() >= 19.9, 2000);
    QVERIFY(playerctl({ u"position"_s }).toDouble() < 23);
    const double reported = report().track->position;
    QVERIFY2(reported >= 19.9 && reported < 23, qPrintable(QString::number(reported)));

    QCOMPARE(command(R"({"source":"music","action":"seek"})").error, u"seek needs a position"_s);
}

void TestMpris::nextAndPreviousThroughTheCommand()
{
    resetMpv();
    QVERIFY(command(R"({"source":"music","action":"next"})").ok);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"metadata"_s, u"title"_s }), u"Probe Song 2"_s, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(report().track->title, u"Probe Song 2"_s, 2000);
    QCOMPARE(report().track->trackId, u"/1"_s);

    QVERIFY(command(R"({"source":"music","action":"previous"})").ok);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"metadata"_s, u"title"_s }), u"Probe Song 1"_s, 2000);
}

void TestMpris::spotifyNameGivesSpotify()
{
    resetMpv();
    playerctl({ u"pause"_s });
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Paused"_s, 2000);

    QJsonObject state
        = playerState(u"Playing"_s, spotifyMetadata(QJsonObject { { u"o"_s, u"/com/spotify/track/abc"_s } }), 12000000);
    state.insert(u"_identity"_s, u"Spotify"_s);
    FakePlayer spotify(MprisPlayers::spotifyName(), state, m_dir.path());
    const NowPlaying record = report();
    QVERIFY(record.track);
    QCOMPARE(dumpJsonQ(record.track->toJson()),
        uR"({"source":"spotify","title":"Hit","artist":"Band, Guest","album":"LP","duration":215.0,"position":12.0,"playing":true,"trackId":"/com/spotify/track/abc","player":"Spotify"})"_s);

    QVERIFY(command(R"({"source":"spotify","action":"seek","position":30.5})").ok);
    QVERIFY(command(R"({"source":"spotify","action":"next"})").ok);
    QCOMPARE(spotify.calls(), (QStringList { u"SetPosition /com/spotify/track/abc 30500000"_s, u"Next"_s }));
    QCOMPARE(playerctl({ u"status"_s }), u"Paused"_s); // mpv was left alone

    spotify.stop();
    QCOMPARE(toString(report().track->source), u"music"_s);
    QVERIFY(command(R"({"source":"spotify","action":"playpause"})").ok); // not running: nothing to do
}

void TestMpris::seekWithoutAnObjectPathMovesRelative()
{
    resetMpv();
    FakePlayer spotify(MprisPlayers::spotifyName(),
        playerState(u"Paused"_s, spotifyMetadata(u"spotify:track:abc"_s), 10000000), m_dir.path());
    QVERIFY(command(R"({"source":"spotify","action":"seek","position":25})").ok);
    QVERIFY(command(R"({"source":"spotify","action":"seek","position":-3})").ok);
    QCOMPARE(spotify.calls(), (QStringList { u"Seek 15000000"_s, u"Seek -10000000"_s }));
}

void TestMpris::playingPlayerStandsForMusic()
{
    resetMpv();
    const QJsonObject meta { { u"mpris:trackid"_s, QJsonObject { { u"o"_s, u"/a/1"_s } } },
        { u"xesam:title"_s, u"Other"_s } };
    // Sorts before "mpv", but paused; it has no Identity, so its bus name stands in.
    FakePlayer other(u"org.mpris.MediaPlayer2.aaa"_s, playerState(u"Paused"_s, meta, 0), m_dir.path());
    NowPlaying record = report();
    QCOMPARE(record.track->title, u"Probe Song 1"_s);
    QCOMPARE(record.track->player, u"mpv"_s);

    // The followed player paused: it stays followed, and commands still go to it.
    playerctl({ u"pause"_s });
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Paused"_s, 2000);
    QCOMPARE(report().track->title, u"Probe Song 1"_s);
    QVERIFY(command(R"({"source":"music","action":"playpause"})").ok);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Playing"_s, 2000);
    QVERIFY(other.calls().isEmpty());

    // Once the followed player is gone, the first paused one by bus name stands in.
    playerctl({ u"pause"_s });
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Paused"_s, 2000);
    QCOMPARE(m_platform->pick(PlayerSource::Music).busName, MpvName);
    MprisPlayers fresh;
    QCOMPARE(fresh.pick(PlayerSource::Music).busName, u"org.mpris.MediaPlayer2.aaa"_s);
    const auto outcomes = fresh.probe();
    QCOMPARE(outcomes[0].outcome.track.title, u"Other"_s);
    QCOMPARE(outcomes[0].outcome.track.player, u"aaa"_s);
}

void TestMpris::twoMpvPlayersPauseTheFollowedOne()
{
    resetMpv();
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(u"mpv"_s, mpvArguments({ m_dir.filePath(u"tone2.flac"_s) }));
    QVERIFY(second.waitForStarted(5000));
    const QString secondName = u"org.mpris.MediaPlayer2.mpv.instance%1"_s.arg(second.processId());
    QTRY_VERIFY_WITH_TIMEOUT(onBus(secondName), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(secondName), u"Playing"_s, 5000);

    // The first mpv (first by bus name) paused, the second playing: the second is followed.
    callPlayer(MpvName, u"Pause"_s);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(MpvName), u"Paused"_s, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(report().track->title, u"Probe Song 2"_s, 5000);
    NowPlaying record = report();
    QCOMPARE(record.track->player, u"mpv"_s);

    // Pausing it keeps the report on it, and play/pause resumes it, not the first one.
    QVERIFY(command(R"({"source":"music","action":"playpause"})").ok);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(secondName), u"Paused"_s, 2000);
    record = report();
    QCOMPARE(record.track->title, u"Probe Song 2"_s);
    QVERIFY(!record.track->playing);
    QVERIFY(command(R"({"source":"music","action":"playpause"})").ok);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(secondName), u"Playing"_s, 2000);
    QCOMPARE(statusOf(MpvName), u"Paused"_s);

    second.terminate();
    QVERIFY(second.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!onBus(secondName), 5000);
    // The followed player gone: the one that is left takes over.
    QCOMPARE(report().track->title, u"Probe Song 1"_s);
}

void TestMpris::frozenPlayerDoesNotSlowCommands()
{
    resetMpv();
    // A long timeout, so that any call to the frozen player would show.
    constexpr int timeoutMs = 8000;
    PlayerService service(std::make_unique<MprisPlayers>(QDBusConnection::sessionBus(), timeoutMs));
    const QJsonObject meta { { u"mpris:trackid"_s, QJsonObject { { u"o"_s, u"/z/1"_s } } },
        { u"xesam:title"_s, u"Frozen"_s } };
    FakePlayer frozen(u"org.mpris.MediaPlayer2.zzz"_s, playerState(u"Paused"_s, meta, 0), m_dir.path());
    QCOMPARE(service.probeAllPlayers().track->title, u"Probe Song 1"_s);

    ::kill(pid_t(frozen.pid()), SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(service.playerCommand(PlayerSource::Music, PlayerAction::PlayPause, std::nullopt).ok);
    QVERIFY(service.playerCommand(PlayerSource::Music, PlayerAction::Seek, 5.0).ok);
    const qint64 commands = timer.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ u"status"_s }), u"Paused"_s, 2000);
    QVERIFY2(commands < timeoutMs / 2, qPrintable(u"%1 ms"_s.arg(commands)));

    // A probe in flight waits for the frozen player only until the process ends.
    auto *platform = static_cast<MprisPlayers *>(&service.platform());
    QElapsedTimer probe;
    probe.start();
    QThread *prober = QThread::create([platform] { platform->probe(); });
    prober->start();
    QTest::qWait(200);
    platform->shutDown();
    QVERIFY(prober->wait(timeoutMs / 2));
    delete prober;
    QVERIFY2(probe.elapsed() < timeoutMs / 2, qPrintable(u"%1 ms"_s.arg(probe.elapsed())));

    ::kill(pid_t(frozen.pid()), SIGCONT);
}

void TestMpris::oddPlayers()
{
    resetMpv();
    FakePlayer broken(u"org.mpris.MediaPlayer2.broken"_s,
        QJsonObject { { u"_error"_s,
            QJsonObject { { u"name"_s, u"org.example.Error.Broken"_s }, { u"message"_s, u" it broke "_s } } } },
        m_dir.path());
    QCOMPARE(m_platform->probeName(u"org.mpris.MediaPlayer2.broken"_s), ProbeOutcome::failed(u"it broke"_s));
    QCOMPARE(m_platform->probeName(u"org.mpris.MediaPlayer2.gone"_s), ProbeOutcome::notRunning());
    // A failing player leaves no trace while mpv plays.
    QCOMPARE(report().track->title, u"Probe Song 1"_s);

    QJsonObject state = playerState(u"Playing"_s, QJsonObject { { u"xesam:title"_s, u"Quiet"_s } }, 0);
    state.remove(u"Position"_s);
    state.insert(u"_position"_s, 7000000.0);
    FakePlayer shy(u"org.mpris.MediaPlayer2.shy"_s, state, m_dir.path());
    const ProbeOutcome outcome = m_platform->probeName(u"org.mpris.MediaPlayer2.shy"_s);
    QVERIFY(outcome.isTrack());
    QCOMPARE(outcome.track.position, 7.0);
}

void TestMpris::noBusMeansNothingRuns()
{
    MprisPlayers offline(QDBusConnection(u"no such connection"_s));
    const auto outcomes = offline.probe();
    QCOMPARE(outcomes.size(), size_t(2));
    QCOMPARE(outcomes[0].outcome, ProbeOutcome::notRunning());
    QCOMPARE(outcomes[1].outcome, ProbeOutcome::notRunning());
    QVERIFY(offline.command(PlayerSource::Music, PlayerAction::PlayPause, std::nullopt).ok);
}

QTEST_GUILESS_MAIN(TestMpris)
#include "tst_mpris.moc"
