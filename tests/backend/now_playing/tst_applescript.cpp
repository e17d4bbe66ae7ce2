// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/applescript/applescriptplayers.h"
#include "backend/now_playing/applescript/probeparse.h"
#include "backend/now_playing/applescript/scriptrunner.h"
#include "backend/now_playing/applescript/scripts.h"
#include "backend/now_playing/applescript/spotifypresence.h"
#include "backend/now_playing/playerservice.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace vell;
using namespace vell::backend;
using namespace vell::backend::applescript;

Q_DECLARE_METATYPE(vell::backend::ProbeOutcome)
Q_DECLARE_METATYPE(vell::backend::PlayerSource)
Q_DECLARE_METATYPE(vell::backend::PlayerAction)

namespace QTest {
template<> char *toString(const ProbeOutcome &o)
{
    return qstrdup(dumpJson(o.toJson()).c_str());
}
} // namespace QTest

namespace {

const QString FakeOsascript = QStringLiteral(VELL_SOURCE_DIR "/tests/fakes/osascript");

QString joined(const QStringList &fields)
{
    return fields.join(QChar(0x1F));
}

PlayingTrack trackOf(PlayerSource source, QString title, QString artist, QString album, double duration,
    double position, bool playing, QString trackId)
{
    return { source, std::move(title), std::move(artist), std::move(album), duration, position, playing,
        std::move(trackId) };
}

// A scenario directory for the fake osascript, selected through its environment variable.
class FakeScripts
{
public:
    FakeScripts() { qputenv("VELL_FAKE_OSASCRIPT_DIR", m_dir.path().toUtf8()); }
    ~FakeScripts() { qunsetenv("VELL_FAKE_OSASCRIPT_DIR"); }

    // e.g. answer("music", "probe", "stopped\n") or answer("spotify", "command", {}, "(-1743)", 1)
    void answer(const char *player, const char *kind, const QByteArray &out, const QByteArray &err = {}, int rc = 0)
    {
        const QString stem = m_dir.filePath(QString::fromUtf8(player) + u'.' + QString::fromUtf8(kind));
        write(stem + u".out"_s, out);
        write(stem + u".err"_s, err);
        write(stem + u".rc"_s, QByteArray::number(rc));
    }
    // The player's probe waits until `other`'s script runs too.
    void meet(const char *player, const char *other)
    {
        write(m_dir.filePath(QString::fromUtf8(player) + u".probe.meet"_s), other);
    }
    // Each call's arguments, in call order.
    QList<QStringList> calls(const char *player) const
    {
        QFile file(m_dir.filePath(QString::fromUtf8(player) + u".calls"_s));
        QList<QStringList> list;
        if (!file.open(QIODevice::ReadOnly))
            return list;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            QStringList args = line.split(u'\t');
            args.removeLast(); // each argument ends with a tab
            list << args;
        }
        return list;
    }

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QTemporaryDir m_dir;
};

SpotifyPresence fixedPresence(bool present)
{
    SpotifyPresence p;
    p.spotlight = [present]() -> std::optional<QByteArray> {
        return present ? QByteArray("/Applications/Spotify.app\n") : QByteArray();
    };
    p.exists = [](const QString &) { return false; };
    p.home = []() -> std::optional<QString> { return std::nullopt; };
    return p;
}

std::unique_ptr<AppleScriptPlayers> fakePlayers(bool spotifyPresent, QString program = FakeOsascript)
{
    return std::make_unique<AppleScriptPlayers>(ScriptRunner(std::move(program)), fixedPresence(spotifyPresent));
}

const QByteArray MusicPaused
    = joined({ u"paused"_s, u"Song"_s, u"Singer"_s, u"Record"_s, u"200"_s, u"ID1"_s, u"5"_s }).toUtf8() + "\n";
const QByteArray SpotifyPlaying
    = joined({ u"playing"_s, u"Hit"_s, u"Band"_s, u"LP"_s, u"215000"_s, u"spotify:track:x"_s, u"33,5"_s }).toUtf8()
    + "\n";

} // namespace

class TestAppleScript : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesOutput_data();
    void parsesOutput();
    void classifiesFailures_data();
    void classifiesFailures();
    void probeScriptIsNineFixedLines();
    void commandTexts_data();
    void commandTexts();
    void runnerPassesEachLineAfterDashE();
    void runnerResults();
    void probesOnePlayerThroughTheFake_data();
    void probesOnePlayerThroughTheFake();
    void spotifyAbsentIsNeverScripted();
    void probesBothPlayersAtTheSameTime();
    void selectsAcrossPlayers_data();
    void selectsAcrossPlayers();
    void spotifyPresence_data();
    void spotifyPresence();
    void spotifyPresenceIsDecidedOnce();
    void playerCommandsSendOneLine_data();
    void playerCommandsSendOneLine();
    void playerCommandFailures_data();
    void playerCommandFailures();
    void seekWithoutPositionRunsNothing();
};

void TestAppleScript::parsesOutput_data()
{
    QTest::addColumn<PlayerSource>("source");
    QTest::addColumn<QString>("output");
    QTest::addColumn<ProbeOutcome>("expected");

    const auto music = PlayerSource::Music;
    const auto spotify = PlayerSource::Spotify;
    auto out = [](QString state, QString duration, QString position, QString album = u"Record"_s) -> QString {
        return joined({ state, u"Song"_s, u"Singer"_s, album, duration, u"ID1"_s, position }) + u"\n"_s;
    };
    auto track = [](PlayerSource s, double duration, double position, bool playing, QString album = u"Record"_s) {
        return ProbeOutcome::ofTrack(trackOf(s, u"Song"_s, u"Singer"_s, album, duration, position, playing, u"ID1"_s));
    };

    QTest::addRow("stopped with CR LF") << music << u"stopped\r\n"_s << ProbeOutcome::stopped();
    QTest::addRow("stopped with mixed line ends") << music << u"stopped\n\r\n\r"_s << ProbeOutcome::stopped();
    QTest::addRow("none") << music << u"none"_s << ProbeOutcome::notRunning();
    QTest::addRow("none with LF") << spotify << u"none\n"_s << ProbeOutcome::notRunning();
    QTest::addRow("none with a blank is malformed")
        << music << u"none "_s << ProbeOutcome::failed(u"unexpected probe output: none "_s);
    QTest::addRow("empty output") << music << u"\n"_s << ProbeOutcome::failed(u"unexpected probe output: "_s);
    QTest::addRow("six fields") << music << joined({ u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"1"_s, u"f"_s }) + u"\r\n"_s
                                << ProbeOutcome::failed(u"unexpected probe output: "_s
                                       + joined({ u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"1"_s, u"f"_s }));
    const QString eight = joined({ u"playing"_s, u"t"_s, u"a"_s, u"b"_s, u"1"_s, u"i"_s, u"2"_s, u"x"_s });
    QTest::addRow("eight fields") << music << eight << ProbeOutcome::failed(u"unexpected probe output: "_s + eight);

    QTest::addRow("playing") << music << out(u"playing"_s, u"215.5"_s, u"12.25"_s) << track(music, 215.5, 12.25, true);
    QTest::addRow("paused") << music << out(u"paused"_s, u"215.5"_s, u"12.25"_s) << track(music, 215.5, 12.25, false);
    QTest::addRow("state is trimmed") << music << out(u" playing "_s, u"1"_s, u"0"_s) << track(music, 1, 0, true);
    QTest::addRow("state is case-sensitive") << music << out(u"Playing"_s, u"1"_s, u"0"_s) << track(music, 1, 0, false);

    QTest::addRow("spotify milliseconds")
        << spotify << out(u"paused"_s, u"215000"_s, u"1"_s) << track(spotify, 215, 1, false);
    QTest::addRow("spotify 9000 stays") << spotify << out(u"paused"_s, u"9000"_s, u"1"_s)
                                        << track(spotify, 9000, 1, false);
    QTest::addRow("spotify 10000 stays") << spotify << out(u"paused"_s, u"10000"_s, u"1"_s)
                                         << track(spotify, 10000, 1, false);
    QTest::addRow("music 215000 stays") << music << out(u"paused"_s, u"215000"_s, u"1"_s)
                                        << track(music, 215000, 1, false);
    QTest::addRow("decimal comma") << music << out(u"paused"_s, u"213,5"_s, u"1"_s) << track(music, 213.5, 1, false);
    QTest::addRow("duration padded") << music << out(u"paused"_s, u"\u3000 7 \t"_s, u"1"_s)
                                     << track(music, 7, 1, false);

    QTest::addRow("duration missing value") << music << out(u"playing"_s, u"missing value"_s, u"1"_s)
                                            << ProbeOutcome::failed(u"bad duration: missing value"_s);
    QTest::addRow("duration kept as received in the message")
        << music << out(u"playing"_s, u" 1e400"_s, u"1"_s) << ProbeOutcome::failed(u"bad duration:  1e400"_s);
    QTest::addRow("duration not a number")
        << music << out(u"playing"_s, u"nan"_s, u"1"_s) << ProbeOutcome::failed(u"bad duration: nan"_s);
    QTest::addRow("duration empty") << music << out(u"playing"_s, QString(), u"1"_s)
                                    << ProbeOutcome::failed(u"bad duration: "_s);

    QTest::addRow("negative position") << music << out(u"playing"_s, u"10"_s, u"-0.3"_s) << track(music, 10, 0, true);
    QTest::addRow("unreadable position") << music << out(u"playing"_s, u"10"_s, u"missing value"_s)
                                         << track(music, 10, 0, true);
    QTest::addRow("position with comma") << music << out(u"playing"_s, u"10"_s, u"3,75"_s)
                                         << track(music, 10, 3.75, true);

    QTest::addRow("album missing value") << music << out(u"paused"_s, u"1"_s, u"0"_s, u"missing value"_s)
                                         << track(music, 1, 0, false, QString());
    QTest::addRow("album missing value with blanks")
        << music << out(u"paused"_s, u"1"_s, u"0"_s, u"  missing value \u00a0"_s)
        << track(music, 1, 0, false, QString());

    const QString odd = joined({ u"paused"_s, u"missing value"_s, u" Ärtist "_s, u"A"_s, u"1"_s, u" 42 "_s, u"0"_s });
    QTest::addRow("text fields trimmed") << spotify << odd
                                         << ProbeOutcome::ofTrack(
                                                trackOf(spotify, QString(), u"Ärtist"_s, u"A"_s, 1, 0, false, u"42"_s));
}

void TestAppleScript::parsesOutput()
{
    QFETCH(PlayerSource, source);
    QFETCH(QString, output);
    QFETCH(ProbeOutcome, expected);
    QCOMPARE(parseProbeOutput(source, output), expected);
}

void TestAppleScript::classifiesFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ProbeOutcome>("expected");
    QTest::addRow("denied") << u"execution error: Not authorized to send Apple events to Music. (-1743)"_s
                            << ProbeOutcome::denied();
    QTest::addRow("denied wins over not running") << u"(-600) then (-1743)"_s << ProbeOutcome::denied();
    QTest::addRow("stopped") << u"execution error: Can’t get current track. (-1728)\n"_s << ProbeOutcome::stopped();
    QTest::addRow("stopped before not running") << u"-600 -1728"_s << ProbeOutcome::stopped();
    QTest::addRow("not running") << u"execution error: Application isn’t running. (-600)"_s
                                 << ProbeOutcome::notRunning();
    QTest::addRow("other, trimmed") << u"  execution error: boom (-2700)\n"_s
                                    << ProbeOutcome::failed(u"execution error: boom (-2700)"_s);
    QTest::addRow("empty") << QString() << ProbeOutcome::failed(QString());
}

void TestAppleScript::classifiesFailures()
{
    QFETCH(QString, text);
    QFETCH(ProbeOutcome, expected);
    QCOMPARE(classifyFailure(text), expected);
}

void TestAppleScript::probeScriptIsNineFixedLines()
{
    const QStringList music = probeScript(PlayerSource::Music);
    const QStringList expected {
        u"if application id \"com.apple.Music\" is not running then return \"none\""_s,
        u"tell application id \"com.apple.Music\""_s,
        u"set pState to player state as text"_s,
        u"if pState is \"stopped\" then return \"stopped\""_s,
        u"set sep to character id 31"_s,
        u"set trk to current track"_s,
        u"set outText to pState & sep & ((name of trk) as text) & sep & ((artist of trk) as text) & sep & ((album of "
        u"trk) as text) & sep & ((duration of trk) as text) & sep & ((persistent ID of trk) as text)"_s,
        u"return outText & sep & ((player position) as text)"_s,
        u"end tell"_s,
    };
    QCOMPARE(music, expected);

    QStringList spotify = expected;
    for (QString &line : spotify)
        line.replace(u"com.apple.Music"_s, u"com.spotify.client"_s).replace(u"persistent ID of trk"_s, u"id of trk"_s);
    QCOMPARE(probeScript(PlayerSource::Spotify), spotify);
}

void TestAppleScript::commandTexts_data()
{
    QTest::addColumn<PlayerAction>("action");
    QTest::addColumn<QVariant>("position"); // invalid: absent
    QTest::addColumn<QString>("expected"); // null: no command
    QTest::addRow("playpause") << PlayerAction::PlayPause << QVariant() << u"playpause"_s;
    QTest::addRow("next") << PlayerAction::Next << QVariant(3.0) << u"next track"_s;
    QTest::addRow("previous") << PlayerAction::Previous << QVariant() << u"previous track"_s;
    QTest::addRow("seek three decimals") << PlayerAction::Seek << QVariant(83.25) << u"set player position to 83.250"_s;
    QTest::addRow("seek 12.5") << PlayerAction::Seek << QVariant(12.5) << u"set player position to 12.500"_s;
    QTest::addRow("seek below zero") << PlayerAction::Seek << QVariant(-4.0) << u"set player position to 0.000"_s;
    QTest::addRow("seek negative zero") << PlayerAction::Seek << QVariant(-0.0) << u"set player position to 0.000"_s;
    QTest::addRow("seek rounds") << PlayerAction::Seek << QVariant(1.23456) << u"set player position to 1.235"_s;
    QTest::addRow("seek without position") << PlayerAction::Seek << QVariant() << QString();
    QTest::addRow("seek to infinity") << PlayerAction::Seek << QVariant(qInf()) << QString();
}

void TestAppleScript::commandTexts()
{
    QFETCH(PlayerAction, action);
    QFETCH(QVariant, position);
    QFETCH(QString, expected);
    const auto text
        = commandText(action, position.isValid() ? std::optional<double>(position.toDouble()) : std::nullopt);
    QCOMPARE(text.has_value(), !expected.isNull());
    if (text)
        QCOMPARE(*text, expected);
}

void TestAppleScript::runnerPassesEachLineAfterDashE()
{
    FakeScripts fake;
    fake.answer("music", "probe", "none\n");
    const QStringList lines = probeScript(PlayerSource::Music);
    const ScriptResult result = ScriptRunner(FakeOsascript).run(lines);
    QVERIFY(result.ok);
    QCOMPARE(result.text, u"none\n"_s);

    const auto calls = fake.calls("music");
    QCOMPARE(calls.size(), 1);
    QStringList expected;
    for (const QString &line : lines)
        expected << u"-e"_s << line;
    QCOMPARE(calls.first().size(), 18);
    QCOMPARE(calls.first(), expected);
}

void TestAppleScript::runnerResults()
{
    FakeScripts fake;
    const QStringList line { u"tell application id \"com.apple.Music\" to playpause"_s };

    fake.answer("music", "command", "ok\n", "noise on stderr", 0);
    ScriptResult r = ScriptRunner(FakeOsascript).run(line);
    QVERIFY(r.ok);
    QCOMPARE(r.text, u"ok\n"_s);

    fake.answer("music", "command", "partial output", "  execution error: boom (-2700)\n", 1);
    r = ScriptRunner(FakeOsascript).run(line);
    QVERIFY(!r.ok);
    QCOMPARE(r.text, u"  execution error: boom (-2700)\n"_s);

    fake.answer("music", "command",
        "ab\xff\xfe"
        "cd");
    r = ScriptRunner(FakeOsascript).run(line);
    QVERIFY(r.ok);
    QVERIFY2(r.text.startsWith(u"ab\uFFFD"_s) && r.text.endsWith(u"\uFFFDcd"_s), qPrintable(r.text));

    r = ScriptRunner(u"/nonexistent/osascript"_s).run(line);
    QVERIFY(!r.ok);
    QVERIFY(!r.text.trimmed().isEmpty());
}

void TestAppleScript::probesOnePlayerThroughTheFake_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("rc");
    QTest::addColumn<ProbeOutcome>("expected");
    QTest::addRow("stopped") << QByteArray("stopped\r\n") << QByteArray() << 0 << ProbeOutcome::stopped();
    QTest::addRow("not running") << QByteArray("none\n") << QByteArray() << 0 << ProbeOutcome::notRunning();
    QTest::addRow("denied") << QByteArray()
                            << QByteArray("execution error: Not authorized to send Apple events to Music. (-1743)\n")
                            << 1 << ProbeOutcome::denied();
    QTest::addRow("no current track") << QByteArray() << QByteArray("execution error: Can’t get current track. (-1728)")
                                      << 1 << ProbeOutcome::stopped();
    QTest::addRow("quit meanwhile") << QByteArray() << QByteArray("execution error: Music got an error: (-600)") << 1
                                    << ProbeOutcome::notRunning();
    QTest::addRow("other error") << QByteArray("stopped\n") << QByteArray("  syntax error (-2741)\n") << 1
                                 << ProbeOutcome::failed(u"syntax error (-2741)"_s);
    QTest::addRow("a track") << MusicPaused << QByteArray() << 0
                             << ProbeOutcome::ofTrack(trackOf(
                                    PlayerSource::Music, u"Song"_s, u"Singer"_s, u"Record"_s, 200, 5, false, u"ID1"_s));
}

void TestAppleScript::probesOnePlayerThroughTheFake()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, rc);
    QFETCH(ProbeOutcome, expected);
    FakeScripts fake;
    fake.answer("music", "probe", out, err, rc);
    QCOMPARE(fakePlayers(false)->probePlayer(PlayerSource::Music), expected);
}

void TestAppleScript::spotifyAbsentIsNeverScripted()
{
    FakeScripts fake;
    fake.answer("music", "probe", MusicPaused);
    fake.answer("spotify", "probe", SpotifyPlaying);
    auto players = fakePlayers(false);
    const auto outcomes = players->probe();
    QCOMPARE(outcomes.size(), size_t(1));
    QCOMPARE(toString(outcomes.front().source), u"music"_s);
    QVERIFY(fake.calls("spotify").isEmpty());
    QCOMPARE(fake.calls("music").size(), 1);
}

void TestAppleScript::probesBothPlayersAtTheSameTime()
{
    FakeScripts fake;
    fake.answer("music", "probe", MusicPaused);
    fake.answer("spotify", "probe", SpotifyPlaying);
    // Each fake script waits for the other one to be running: sequential probes would fail both.
    fake.meet("music", "spotify");
    fake.meet("spotify", "music");
    PlayerService service(fakePlayers(true));
    const NowPlaying record = service.probeAllPlayers();
    QVERIFY(record.track);
    QCOMPARE(toString(record.track->source), u"spotify"_s);
    QCOMPARE(record.track->duration, 215.0);
    QCOMPARE(record.track->position, 33.5);
    QVERIFY(record.track->playing);
}

void TestAppleScript::selectsAcrossPlayers_data()
{
    QTest::addColumn<QByteArray>("musicOut");
    QTest::addColumn<QByteArray>("musicErr");
    QTest::addColumn<bool>("spotifyPresent");
    QTest::addColumn<QByteArray>("spotifyOut");
    QTest::addColumn<QByteArray>("spotifyErr");
    QTest::addColumn<QString>("expected");

    const QByteArray denied("execution error: Not authorized to send Apple events (-1743)");
    const QByteArray spotifyPaused
        = joined({ u"paused"_s, u"Hit"_s, u"Band"_s, u"LP"_s, u"215000"_s, u"sp1"_s, u"1"_s }).toUtf8();
    const QByteArray musicPlaying
        = joined({ u"playing"_s, u"Song"_s, u"Singer"_s, u"Record"_s, u"200"_s, u"ID1"_s, u"5"_s }).toUtf8();

    QTest::addRow("music denied, spotify absent") << QByteArray() << denied << false << QByteArray() << QByteArray()
                                                  << uR"({"track":null,"denied":["music"],"supported":true})"_s;
    QTest::addRow("both denied") << QByteArray() << denied << true << QByteArray() << denied
                                 << uR"({"track":null,"denied":["music","spotify"],"supported":true})"_s;
    QTest::addRow("both paused: music")
        << MusicPaused << QByteArray() << true << spotifyPaused << QByteArray()
        << uR"({"track":{"source":"music","title":"Song","artist":"Singer","album":"Record","duration":200.0,"position":5.0,"playing":false,"trackId":"ID1"},"denied":[],"supported":true})"_s;
    QTest::addRow("music playing beats spotify playing")
        << musicPlaying << QByteArray() << true << SpotifyPlaying << QByteArray()
        << uR"({"track":{"source":"music","title":"Song","artist":"Singer","album":"Record","duration":200.0,"position":5.0,"playing":true,"trackId":"ID1"},"denied":[],"supported":true})"_s;
    QTest::addRow("spotify denied, music paused")
        << MusicPaused << QByteArray() << true << QByteArray() << denied
        << uR"({"track":{"source":"music","title":"Song","artist":"Singer","album":"Record","duration":200.0,"position":5.0,"playing":false,"trackId":"ID1"},"denied":["spotify"],"supported":true})"_s;
    QTest::addRow("failures leave no trace") << QByteArray("garbage") << QByteArray() << true << QByteArray("stopped\n")
                                             << QByteArray() << uR"({"track":null,"denied":[],"supported":true})"_s;
}

void TestAppleScript::selectsAcrossPlayers()
{
    QFETCH(QByteArray, musicOut);
    QFETCH(QByteArray, musicErr);
    QFETCH(bool, spotifyPresent);
    QFETCH(QByteArray, spotifyOut);
    QFETCH(QByteArray, spotifyErr);
    QFETCH(QString, expected);
    FakeScripts fake;
    fake.answer("music", "probe", musicOut, musicErr, musicErr.isEmpty() ? 0 : 1);
    fake.answer("spotify", "probe", spotifyOut, spotifyErr, spotifyErr.isEmpty() ? 0 : 1);
    PlayerService service(fakePlayers(spotifyPresent));
    QCOMPARE(dumpJsonQ(service.probeAllPlayers().toJson()), expected);
}

void TestAppleScript::spotifyPresence_data()
{
    QTest::addColumn<QVariant>("spotlight"); // invalid: mdfind cannot start
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QVariant>("home"); // invalid: unset or not text
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("looked"); // paths checked, in order

    const QString apps = u"/Applications/Spotify.app"_s;
    const QString mine = u"/Users/me/Applications/Spotify.app"_s;
    QTest::addRow("spotlight finds it") << QVariant(QByteArray("/x/Spotify.app\n")) << QStringList() << QVariant()
                                        << true << QStringList();
    QTest::addRow("spotlight empty, in Applications")
        << QVariant(QByteArray()) << QStringList { apps } << QVariant() << true << QStringList { apps };
    QTest::addRow("no mdfind, in home") << QVariant() << QStringList { mine } << QVariant(u"/Users/me"_s) << true
                                        << QStringList { apps, mine };
    QTest::addRow("home with trailing slash") << QVariant(QByteArray()) << QStringList { mine }
                                              << QVariant(u"/Users/me/"_s) << true << QStringList { apps, mine };
    QTest::addRow("no home") << QVariant(QByteArray()) << QStringList { mine } << QVariant() << false
                             << QStringList { apps };
    QTest::addRow("nowhere") << QVariant(QByteArray()) << QStringList() << QVariant(u"/Users/me"_s) << false
                             << QStringList { apps, mine };
}

void TestAppleScript::spotifyPresence()
{
    QFETCH(QVariant, spotlight);
    QFETCH(QStringList, existing);
    QFETCH(QVariant, home);
    QFETCH(bool, expected);
    QFETCH(QStringList, looked);

    QStringList asked;
    SpotifyPresence p;
    p.spotlight = [spotlight]() -> std::optional<QByteArray> {
        if (!spotlight.isValid())
            return std::nullopt;
        return spotlight.toByteArray();
    };
    p.exists = [&asked, existing](const QString &path) {
        asked << path;
        return existing.contains(path);
    };
    p.home = [home]() -> std::optional<QString> {
        if (!home.isValid())
            return std::nullopt;
        return home.toString();
    };
    QCOMPARE(p.decide(), expected);
    QCOMPARE(asked, looked);
}

void TestAppleScript::spotifyPresenceIsDecidedOnce()
{
    FakeScripts fake;
    fake.answer("music", "probe", "none\n");
    fake.answer("spotify", "probe", "none\n");
    std::atomic<int> lookups { 0 };
    SpotifyPresence p;
    p.spotlight = [&lookups]() -> std::optional<QByteArray> {
        ++lookups;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the other callers pile up
        return QByteArray("/Applications/Spotify.app\n");
    };
    AppleScriptPlayers players(ScriptRunner(FakeOsascript), p);

    std::vector<std::thread> callers;
    std::atomic<int> present { 0 };
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { present += players.spotifyPresent() ? 1 : 0; });
    for (auto &t : callers)
        t.join();
    players.probe();
    players.probe();
    QCOMPARE(lookups.load(), 1);
    QCOMPARE(present.load(), 4);
    QCOMPARE(fake.calls("spotify").size(), 2);
}

void TestAppleScript::playerCommandsSendOneLine_data()
{
    QTest::addColumn<PlayerSource>("source");
    QTest::addColumn<PlayerAction>("action");
    QTest::addColumn<QVariant>("position");
    QTest::addColumn<QString>("script");
    QTest::addRow("seek music") << PlayerSource::Music << PlayerAction::Seek << QVariant(83.25)
                                << u"if application id \"com.apple.Music\" is running then tell application id "
                                   u"\"com.apple.Music\" to set player position to 83.250"_s;
    QTest::addRow("seek below zero") << PlayerSource::Music << PlayerAction::Seek << QVariant(-4.0)
                                     << u"if application id \"com.apple.Music\" is running then tell application id "
                                        u"\"com.apple.Music\" to set player position to 0.000"_s;
    QTest::addRow("playpause spotify") << PlayerSource::Spotify << PlayerAction::PlayPause << QVariant()
                                       << u"if application id \"com.spotify.client\" is running then tell application "
                                          u"id \"com.spotify.client\" to playpause"_s;
    QTest::addRow("next ignores position") << PlayerSource::Spotify << PlayerAction::Next << QVariant(5.0)
                                           << u"if application id \"com.spotify.client\" is running then tell "
                                              u"application id \"com.spotify.client\" to next track"_s;
    QTest::addRow("previous") << PlayerSource::Music << PlayerAction::Previous << QVariant()
                              << u"if application id \"com.apple.Music\" is running then tell application id "
                                 u"\"com.apple.Music\" to previous track"_s;
}

void TestAppleScript::playerCommandsSendOneLine()
{
    QFETCH(PlayerSource, source);
    QFETCH(PlayerAction, action);
    QFETCH(QVariant, position);
    QFETCH(QString, script);
    FakeScripts fake;
    // A player that is not running: the script does nothing, which is success.
    PlayerService service(fakePlayers(true));
    const Reply reply = service.playerCommand(
        source, action, position.isValid() ? std::optional<double>(position.toDouble()) : std::nullopt);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QVERIFY(reply.value.is_null());
    const auto calls = fake.calls(source == PlayerSource::Music ? "music" : "spotify");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(), (QStringList { u"-e"_s, script }));
    QVERIFY(service.takeWakeRequest());
}

void TestAppleScript::playerCommandFailures_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<QString>("expected"); // empty: any non-empty text
    QTest::addRow("denied") << FakeOsascript
                            << QByteArray("execution error: Not authorized to send Apple events to Spotify. (-1743)\n")
                            << u"denied"_s;
    QTest::addRow("other error, trimmed")
        << FakeOsascript << QByteArray("  execution error: Spotify got an error: boom (-2700)\n")
        << u"execution error: Spotify got an error: boom (-2700)"_s;
    QTest::addRow("no track is still the text")
        << FakeOsascript << QByteArray("Can’t get current track. (-1728)\n") << u"Can’t get current track. (-1728)"_s;
    QTest::addRow("osascript missing") << u"/nonexistent/osascript"_s << QByteArray() << QString();
}

void TestAppleScript::playerCommandFailures()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, err);
    QFETCH(QString, expected);
    FakeScripts fake;
    fake.answer("spotify", "command", {}, err, 1);
    PlayerService service(fakePlayers(true, program));
    const Reply reply = service.playerCommand(PlayerSource::Spotify, PlayerAction::PlayPause, std::nullopt);
    QVERIFY(!reply.ok);
    if (expected.isEmpty())
        QVERIFY(!reply.error.isEmpty());
    else
        QCOMPARE(reply.error, expected);
    QVERIFY(service.takeWakeRequest()); // woken, successful or not
}

void TestAppleScript::seekWithoutPositionRunsNothing()
{
    FakeScripts fake;
    PlayerService service(fakePlayers(true));
    for (const auto position : { std::optional<double>(), std::optional<double>(qQNaN()) }) {
        const Reply reply = service.playerCommand(PlayerSource::Music, PlayerAction::Seek, position);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, u"seek needs a position"_s);
    }
    QVERIFY(fake.calls("music").isEmpty());
}

QTEST_GUILESS_MAIN(TestAppleScript)
#include "tst_applescript.moc"
