// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/commands/commandtable.h"
#include "backend/commands/eventbus.h"
#include "backend/now_playing/demoplayer.h"
#include "backend/now_playing/playercommands.h"
#include "backend/now_playing/playerservice.h"
#include "backend/now_playing/poller.h"

#include <QElapsedTimer>
#include <QTest>

#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vell;
using namespace vell::backend;

namespace {

// Strings come back bare, without JSON quotes. Any other value, such as the null of a missing
// track, is dumped as JSON text, so a failed comparison shows what was there.
QString text(const Json &value)
{
    return value.is_string() ? fromStd(value.get<std::string>()) : dumpJsonQ(value);
}

// Just the source, the playing flag and the position vary. Title, length (200 s) and ID are the
// same for both players, so tests tell tracks apart by source.
PlayingTrack realTrack(PlayerSource source, bool playing, double position = 5)
{
    return { source, u"Song"_s, u"Singer"_s, u"Record"_s, 200, position, playing, u"ID1"_s };
}

// What the real players report, set by the test; commands are recorded.
class ScriptedPlatform : public PlayerPlatform
{
public:
    std::vector<SourcedOutcome> probe() override
    {
        // Each method here takes this lock, so a test can change the outcomes or read the record
        // while the poller is probing.
        std::lock_guard guard(m_lock);
        ++m_probes;
        // Hands out a copy and keeps the original, so repeated probes give the same answer until
        // the next set().
        return m_outcomes;
    }
    Reply command(PlayerSource source, PlayerAction action, std::optional<double> position) override
    {
        std::lock_guard guard(m_lock);
        // Recorded before the failure is looked at, so a command that fails still shows up in
        // commands(). The position is added only when there is one: "spotify seek 12.5", but
        // "music playpause".
        m_commands.push_back(
            toString(source) + u' ' + toString(action) + (position ? u' ' + QString::number(*position) : QString()));
        // Empty text means success, so a scripted failure needs a non-empty message.
        return m_failure.isEmpty() ? Reply::success() : Reply::failure(m_failure);
    }

    void set(std::vector<SourcedOutcome> outcomes)
    {
        std::lock_guard guard(m_lock);
        m_outcomes = std::move(outcomes);
    }
    void failWith(QString text)
    {
        std::lock_guard guard(m_lock);
        m_failure = std::move(text);
    }
    QStringList commands()
    {
        std::lock_guard guard(m_lock);
        return m_commands;
    }
    int probes()
    {
        std::lock_guard guard(m_lock);
        return m_probes;
    }

private:
    // Guards the four fields below.
    std::mutex m_lock;
    std::vector<SourcedOutcome> m_outcomes;
    QStringList m_commands;
    QString m_failure;
    int m_probes = 0;
};

// A monotonic clock that moves only when told.
struct ManualClock {
    // Starts 1000 s past the clock's zero, so a time read from it differs from a
    // default-constructed Instant.
    DemoPlayer::Instant now = DemoPlayer::Instant() + 1000s;
    DemoPlayer::Clock fn()
    {
        // The function reads this object on each call, so the ManualClock must stay at the same
        // address for as long as the service may call it.
        return [this] { return now; };
    }
    void advance(double seconds)
    {
        // A duration in double seconds does not convert implicitly to a whole-tick one, hence the
        // cast. It lets tests advance by fractions such as 2.5 s.
        now += std::chrono::duration_cast<DemoPlayer::Instant::duration>(std::chrono::duration<double>(seconds));
    }
};

// Member order matters: members are destroyed in reverse, so the service goes before the clock it
// reads. Moving a Rig would leave the service reading the old clock.
struct Rig {
    ManualClock clock;
    // Not owned. The object is handed over to the service, so don't use this pointer after service
    // has been reset.
    ScriptedPlatform *platform = nullptr;
    std::unique_ptr<PlayerService> service;

    Rig()
    {
        auto p = std::make_unique<ScriptedPlatform>();
        // Taken before the move below, which leaves p null.
        platform = p.get();
        service = std::make_unique<PlayerService>(std::move(p), clock.fn());
    }
    // Not a passive read: each call runs a probe, and a probe that finds a real track playing
    // switches the demo off.
    Json report() { return service->probeAllPlayers().toJson(); }
    // Needs a report that has a track. It reads whichever track won the probe, which is the demo
    // only while the demo is on and no real player is playing.
    double demoPosition() { return report()["track"]["position"].get<double>(); }
};

} // namespace

// Slots ending in _data fill the rows for the slot of the same name, which then runs once per row.
// The class holds no state; tests that need a service build their own Rig.
class TestNowPlaying : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordKeepsItsKeyOrder();
    void selectsTheTrack_data();
    void selectsTheTrack();

    void demoSetPlaysFromZero();
    void demoLoopsEveryFiftySeconds();
    void demoPauseFreezesAndPlayContinues();
    void demoSeekClamps_data();
    void demoSeekClamps();
    void demoIgnoresCommandsWhileOff();
    void demoYieldsToAPlayingTrack();
    void demoReplacesAPausedTrack();

    void commandsWakeThePoller();
    void realCommandsGoToThePlatform();

    void decodesCommandArguments_data();
    void decodesCommandArguments();
    void nowPlayingCommandRunsTheProbe();
    void demoThroughCommands();

    void pollerPauses();
    void pollerEmitsAndWakes();
    void pollerEmitsToEveryWindow();
};

void TestNowPlaying::recordKeepsItsKeyOrder()
{
    NowPlaying record;
    // Compared as text because that pins the order of the keys as well as the values. An empty
    // record still writes track as null instead of leaving the key out.
    QCOMPARE(dumpJsonQ(record.toJson()), uR"({"track":null,"denied":[],"supported":true})"_s);
    record.track = PlayingTrack { PlayerSource::Spotify, u"T"_s, u"A"_s, u"B"_s, 215, 1.5, true, u"sp:1"_s };
    record.denied = { PlayerSource::Music };
    // The whole number 215 must come out as 215.0: durations stay floating point in the JSON.
    QCOMPARE(dumpJsonQ(record.toJson()),
        uR"({"track":{"source":"spotify","title":"T","artist":"A","album":"B","duration":215.0,"position":1.5,"playing":true,"trackId":"sp:1"},"denied":["music"],"supported":true})"_s);
}

void TestNowPlaying::selectsTheTrack_data()
{
    QTest::addColumn<std::vector<SourcedOutcome>>("outcomes");
    QTest::addColumn<QString>("track"); // "source playing", or empty for none
    QTest::addColumn<QStringList>("denied");
    using O = ProbeOutcome;
    const auto M = PlayerSource::Music;
    const auto S = PlayerSource::Spotify;
    // Playing beats list order: Spotify comes second but wins over the paused Music.
    QTest::addRow("music paused, spotify playing")
        << std::vector<SourcedOutcome> { { M, O::ofTrack(realTrack(M, false)) }, { S, O::ofTrack(realTrack(S, true)) } }
        << u"spotify true"_s << QStringList();
    // With equal playing state the first entry in the list wins, here and in the next row.
    QTest::addRow("both paused") << std::vector<SourcedOutcome> { { M, O::ofTrack(realTrack(M, false)) },
        { S, O::ofTrack(realTrack(S, false)) } }
                                 << u"music false"_s << QStringList();
    QTest::addRow("both playing") << std::vector<SourcedOutcome> { { M, O::ofTrack(realTrack(M, true)) },
        { S, O::ofTrack(realTrack(S, true)) } }
                                  << u"music true"_s << QStringList();
    // A player may be absent from the list altogether; only the one that reported a denial is
    // named.
    QTest::addRow("music denied, spotify not probed")
        << std::vector<SourcedOutcome> { { M, O::denied() } } << QString() << QStringList { u"music"_s };
    // A failed probe is not a denial: it adds nothing to the denied list and does not keep the
    // paused Spotify track from being chosen.
    QTest::addRow("denied and a paused track") << std::vector<SourcedOutcome> {
        { M, O::failed(u"x"_s) },
        { S, O::ofTrack(realTrack(S, false)) },
    } << u"spotify false"_s << QStringList();
    QTest::addRow("both denied") << std::vector<SourcedOutcome> { { M, O::denied() }, { S, O::denied() } } << QString()
                                 << QStringList { u"music"_s, u"spotify"_s };
    // Players that are closed or stopped give neither a track nor a denial.
    QTest::addRow("nothing") << std::vector<SourcedOutcome> { { M, O::notRunning() }, { S, O::stopped() } } << QString()
                             << QStringList();
}

void TestNowPlaying::selectsTheTrack()
{
    QFETCH(std::vector<SourcedOutcome>, outcomes);
    QFETCH(QString, track);
    QFETCH(QStringList, denied);
    // Calls the selection directly, without a service, so the demo plays no part in these rows.
    const NowPlaying record = summarize(outcomes);
    QCOMPARE(
        record.track ? toString(record.track->source) + (record.track->playing ? u" true"_s : u" false"_s) : QString(),
        track);
    QStringList names;
    for (PlayerSource s : record.denied)
        names << toString(s);
    QCOMPARE(names, denied);
    QVERIFY(record.supported);
}

void TestNowPlaying::demoSetPlaysFromZero()
{
    Rig rig;
    // A paused real track is in place from the start, so it must give way to the demo and come
    // back once the demo is off.
    rig.platform->set({ { PlayerSource::Music, ProbeOutcome::ofTrack(realTrack(PlayerSource::Music, false)) } });
    rig.service->demoSet(true);
    // The clock has not moved since demoSet, so the position is exactly 0.
    QCOMPARE(dumpJsonQ(rig.report()),
        uR"({"track":{"source":"demo","title":"焼きたての朝","artist":"ミルクパン楽団","album":"Mabble Vell 示範","duration":50.0,"position":0.0,"playing":true,"trackId":"demo"},"denied":[],"supported":true})"_s);
    rig.clock.advance(2.5);
    QCOMPARE(rig.demoPosition(), 2.5);

    rig.service->demoSet(false);
    QCOMPARE(text(rig.report()["track"]["source"]), u"music"_s);
    QVERIFY(!rig.service->demo().isOn());
}

void TestNowPlaying::demoLoopsEveryFiftySeconds()
{
    Rig rig;
    rig.service->demoSet(true);
    // 65 s is one full loop of 50 plus 15. No probe happens in between, so the position has to
    // come from the elapsed time and not from counting polls.
    rig.clock.advance(65);
    QCOMPARE(rig.demoPosition(), 15.0);
}

void TestNowPlaying::demoPauseFreezesAndPlayContinues()
{
    Rig rig;
    rig.service->demoSet(true);
    rig.clock.advance(12.3);
    rig.service->playerCommand(PlayerSource::Demo, PlayerAction::PlayPause, std::nullopt);
    // These 30 s pass while paused and must not count, neither now nor after playing resumes.
    rig.clock.advance(30);
    Json report = rig.report();
    QCOMPARE(report["track"]["playing"].get<bool>(), false);
    QCOMPARE(report["track"]["position"].get<double>(), 12.3);

    rig.service->playerCommand(PlayerSource::Demo, PlayerAction::PlayPause, std::nullopt);
    rig.clock.advance(2);
    report = rig.report();
    QCOMPARE(report["track"]["playing"].get<bool>(), true);
    // 12.3 s before the pause plus 2 after it. Had the paused time leaked in, this would be 44.3.
    // The tolerance allows for rounding in the sum.
    QVERIFY(qAbs(report["track"]["position"].get<double>() - 14.3) < 1e-9);
}

void TestNowPlaying::demoSeekClamps_data()
{
    QTest::addColumn<QVariant>("target"); // invalid: absent
    QTest::addColumn<double>("expected");
    QTest::addRow("inside") << QVariant(20.5) << 20.5;
    // The limit lies just short of the 50 s length. Without it a seek to 55 would wrap round the
    // loop to 5.
    QTest::addRow("past the end") << QVariant(55.0) << 49.9;
    QTest::addRow("far past") << QVariant(120.0) << 49.9;
    QTest::addRow("before zero") << QVariant(-2.0) << 0.0;
    // The clock has reached 7 s by the time of the seek, so an ignored seek leaves the position at
    // 7.
    QTest::addRow("absent changes nothing") << QVariant() << 7.0;
    // NaN compares false against both bounds, so clamping alone would let it through.
    QTest::addRow("not finite changes nothing") << QVariant(qQNaN()) << 7.0;
}

void TestNowPlaying::demoSeekClamps()
{
    QFETCH(QVariant, target);
    QFETCH(double, expected);
    Rig rig;
    rig.service->demoSet(true);
    rig.clock.advance(7);
    // An invalid variant becomes nullopt, the form in which the service sees a missing position.
    const Reply reply = rig.service->playerCommand(PlayerSource::Demo, PlayerAction::Seek,
        target.isValid() ? std::optional<double>(target.toDouble()) : std::nullopt);
    // Seeks that are ignored or clamped also reply with success and a null value.
    QVERIFY(reply.ok);
    QVERIFY(reply.value.is_null());
    QCOMPARE(rig.demoPosition(), expected);
    QVERIFY(rig.service->demo().state().playing); // seeking keeps playing as it was
}

void TestNowPlaying::demoIgnoresCommandsWhileOff()
{
    Rig rig;
    rig.service->demoSet(true);
    rig.clock.advance(3);
    // Next and previous are accepted while the demo is on, but leave it where it was, at 3 s.
    for (PlayerAction a : { PlayerAction::Next, PlayerAction::Previous })
        QVERIFY(rig.service->playerCommand(PlayerSource::Demo, a, std::nullopt).ok);
    QCOMPARE(rig.demoPosition(), 3.0);

    // The calls so far have left a wake request behind. It is drained before the loop, or the
    // first check there would pass on the old request.
    rig.service->demoSet(false);
    (void)rig.service->takeWakeRequest();
    const auto before = rig.service->demo().state();
    for (PlayerAction a : { PlayerAction::PlayPause, PlayerAction::Seek, PlayerAction::Next }) {
        const Reply reply = rig.service->playerCommand(PlayerSource::Demo, a, 10.0);
        QVERIFY(reply.ok && reply.value.is_null());
        // Even an ignored command asks for a poll. Taking the request clears it, so each round
        // checks its own command.
        QVERIFY(rig.service->takeWakeRequest());
    }
    const auto after = rig.service->demo().state();
    // A play/pause or seek that got through would show up in started, base or playing.
    QVERIFY(!after.started);
    QCOMPARE(after.base, before.base);
    QCOMPARE(after.playing, before.playing);
    QVERIFY(rig.platform->commands().isEmpty()); // the demo is never scripted
}

void TestNowPlaying::demoYieldsToAPlayingTrack()
{
    Rig rig;
    rig.service->demoSet(true);
    rig.clock.advance(4);
    rig.platform->set({ { PlayerSource::Music, ProbeOutcome::ofTrack(realTrack(PlayerSource::Music, true)) } });
    // The probe inside report() is what switches the demo off, so it must come before the isOn()
    // check.
    QCOMPARE(text(rig.report()["track"]["source"]), u"music"_s);
    QVERIFY(!rig.service->demo().isOn());
    // Off from then on, even when the player pauses again.
    rig.platform->set({ { PlayerSource::Music, ProbeOutcome::ofTrack(realTrack(PlayerSource::Music, false)) } });
    // A demo that was still on would replace this paused track, so seeing Music here proves it
    // stayed off.
    QCOMPARE(text(rig.report()["track"]["source"]), u"music"_s);
}

void TestNowPlaying::demoReplacesAPausedTrack()
{
    Rig rig;
    rig.platform->set({ { PlayerSource::Music, ProbeOutcome::denied() },
        { PlayerSource::Spotify, ProbeOutcome::ofTrack(realTrack(PlayerSource::Spotify, false)) } });
    rig.service->demoSet(true);
    const Json report = rig.report();
    QCOMPARE(text(report["track"]["source"]), u"demo"_s);
    // Only the track is replaced: the denial found by the same probe stays in the report.
    QCOMPARE(dumpJsonQ(report["denied"]), uR"(["music"])"_s);
    QVERIFY(rig.service->demo().isOn());
}

void TestNowPlaying::commandsWakeThePoller()
{
    Rig rig;
    QVERIFY(!rig.service->takeWakeRequest());
    rig.service->demoSet(true);
    rig.service->wakePoller(); // several requests count as one
    // Taking a request clears it, which is why the second call returns false.
    QVERIFY(rig.service->takeWakeRequest());
    QVERIFY(!rig.service->takeWakeRequest());

    rig.platform->failWith(u"boom"_s);
    const Reply reply = rig.service->playerCommand(PlayerSource::Music, PlayerAction::Next, std::nullopt);
    QCOMPARE(reply.error, u"boom"_s);
    // The platform's error goes back to the caller, and the wake request is made all the same.
    QVERIFY(rig.service->takeWakeRequest());
}

void TestNowPlaying::realCommandsGoToThePlatform()
{
    Rig rig;
    QVERIFY(rig.service->playerCommand(PlayerSource::Spotify, PlayerAction::Seek, 12.5).ok);
    QVERIFY(rig.service->playerCommand(PlayerSource::Music, PlayerAction::PlayPause, std::nullopt).ok);
    // Refused before it reaches the platform, so the list below holds only the first two commands.
    const Reply noPosition = rig.service->playerCommand(PlayerSource::Music, PlayerAction::Seek, std::nullopt);
    QCOMPARE(noPosition.error, u"seek needs a position"_s);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    QCOMPARE(rig.platform->commands(), (QStringList { u"spotify seek 12.5"_s, u"music playpause"_s }));
}

void TestNowPlaying::decodesCommandArguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("error"); // empty: accepted
    // What must have reached the platform, in the form ScriptedPlatform records. Rejected commands
    // leave it empty.
    QTest::addColumn<QStringList>("sent");

    QTest::addRow("playpause without position")
        << u"player_command"_s << uR"({"source":"music","action":"playpause"})"_s << QString()
        << QStringList { u"music playpause"_s };
    // An explicit null is treated like a key that was left out.
    QTest::addRow("null position is absent")
        << u"player_command"_s << uR"({"source":"spotify","action":"next","position":null})"_s << QString()
        << QStringList { u"spotify next"_s };
    // Unknown keys such as "extra" are ignored, not rejected.
    QTest::addRow("seek with position") << u"player_command"_s
                                        << uR"({"source":"music","action":"seek","position":83.25,"extra":1})"_s
                                        << QString() << QStringList { u"music seek 83.25"_s };
    // This passes the decoding and is refused by the service, so the message lacks the "invalid
    // args" prefix.
    QTest::addRow("seek without position") << u"player_command"_s << uR"({"source":"music","action":"seek"})"_s
                                           << u"seek needs a position"_s << QStringList();
    QTest::addRow("unknown source")
        << u"player_command"_s << uR"({"source":"radio","action":"next"})"_s
        << u"invalid args `source` for command `player_command`: unknown variant `radio`, expected one of `music`, "
           u"`spotify`, `demo`"_s
        << QStringList();
    QTest::addRow("unknown action")
        << u"player_command"_s << uR"({"source":"music","action":"stop"})"_s
        << u"invalid args `action` for command `player_command`: unknown variant `stop`, expected one of "
           u"`playpause`, `next`, `previous`, `seek`"_s
        << QStringList();
    QTest::addRow("missing action") << u"player_command"_s << uR"({"source":"music"})"_s
                                    << u"invalid args `action` for command `player_command`: command player_command "
                                       u"missing required key action"_s
                                    << QStringList();
    // Text is not converted, even when it holds a number.
    QTest::addRow("position as text")
        << u"player_command"_s << uR"({"source":"music","action":"seek","position":"5"})"_s
        << u"invalid args `position` for command `player_command`: invalid type: string \"5\", expected f64"_s
        << QStringList();
    QTest::addRow("demo_set without on") << u"demo_set"_s << u"{}"_s
                                         << u"invalid args `on` for command `demo_set`: command demo_set missing "
                                            u"required key on"_s
                                         << QStringList();
    QTest::addRow("demo_set on as text")
        << u"demo_set"_s << uR"({"on":"yes"})"_s
        << u"invalid args `on` for command `demo_set`: invalid type: string \"yes\", expected a boolean"_s
        << QStringList();
}

void TestNowPlaying::decodesCommandArguments()
{
    QFETCH(QString, command);
    QFETCH(QString, args);
    QFETCH(QString, error);
    QFETCH(QStringList, sent);
    Rig rig;
    CommandTable table;
    // The handlers work on the rig's service. The table is declared after the rig and so is
    // destroyed first.
    registerPlayerCommands(table, *rig.service);
    const Reply reply = table.dispatchBlocking(command, parseJson(args));
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.ok, error.isEmpty());
    if (reply.ok)
        QVERIFY(reply.value.is_null());
    QCOMPARE(rig.platform->commands(), sent);
    // Arguments that fail to decode must have no effect. This matters for the demo_set rows, where
    // a lenient reading of "yes" would switch the demo on.
    if (!error.isEmpty() && error.startsWith(u"invalid args"_s))
        QVERIFY(!rig.service->demo().isOn());
}

void TestNowPlaying::nowPlayingCommandRunsTheProbe()
{
    Rig rig;
    rig.platform->set({ { PlayerSource::Music, ProbeOutcome::denied() },
        { PlayerSource::Spotify, ProbeOutcome::ofTrack(realTrack(PlayerSource::Spotify, true)) } });
    CommandTable table;
    registerPlayerCommands(table, *rig.service);
    const Reply reply = table.dispatchBlocking(u"now_playing"_s, Json::object());
    QVERIFY(reply.ok);
    // The scripted outcomes can be probed again, so the expected value is built from the same
    // input. With the demo off, the service adds nothing to summarize().
    QCOMPARE(dumpJsonQ(reply.value), dumpJsonQ(summarize(rig.platform->probe()).toJson()));
    QCOMPARE(text(reply.value["track"]["source"]), u"spotify"_s);
}

void TestNowPlaying::demoThroughCommands()
{
    Rig rig;
    CommandTable table;
    registerPlayerCommands(table, *rig.service);
    QVERIFY(table.dispatchBlocking(u"demo_set"_s, parseJson(std::string_view(R"({"on":true})"))).ok);
    // The whole number 30 is accepted as a position, although the error text for this argument
    // speaks of f64.
    QVERIFY(table
                .dispatchBlocking(u"player_command"_s,
                    parseJson(std::string_view(R"({"source":"demo","action":"seek","position":30})")))
                .ok);
    const Reply reply = table.dispatchBlocking(u"now_playing"_s, Json::object());
    QCOMPARE(text(reply.value["track"]["trackId"]), u"demo"_s);
    // Exactly 30, because the manual clock does not move between the seek and the probe.
    QCOMPARE(reply.value["track"]["position"].get<double>(), 30.0);
    QVERIFY(table.dispatchBlocking(u"demo_set"_s, parseJson(std::string_view(R"({"on":false})"))).ok);
    // No real player was scripted, so nothing is left to report once the demo is off.
    QVERIFY(table.dispatchBlocking(u"now_playing"_s, Json::object()).value["track"].is_null());
}

void TestNowPlaying::pollerPauses()
{
    NowPlaying record;
    QCOMPARE(Poller::pauseFor(record), 2000);
    record.track = realTrack(PlayerSource::Music, false);
    // A paused track counts as idle: only a playing one shortens the pause from 2000 to 1000 ms.
    QCOMPARE(Poller::pauseFor(record), 2000);
    record.track->playing = true;
    QCOMPARE(Poller::pauseFor(record), 1000);

    const double now = double(QDateTime::currentMSecsSinceEpoch());
    // wallClockMs counts milliseconds since the Unix epoch. The wide margin keeps a slow machine
    // from failing the test.
    QVERIFY(qAbs(Poller::wallClockMs() - now) < 1000);
}

void TestNowPlaying::pollerEmitsAndWakes()
{
    Rig rig;
    // Shared by the callback and the test. It is declared before the poller, as are events and
    // clock, so all three outlive it.
    std::mutex lock;
    std::vector<std::pair<qint64, Json>> events;
    QElapsedTimer clock;
    clock.start();
    Poller poller(*rig.service, [&](const Json &payload) {
        std::lock_guard guard(lock);
        events.emplace_back(clock.elapsed(), payload);
    });
    // The QTRY macros evaluate this again and again, so it holds the lock only for one read and
    // leaves the callback free to add events.
    auto count = [&] {
        std::lock_guard guard(lock);
        return events.size();
    };
    // Read before the start, so the first event's "at" cannot be earlier.
    const double before = Poller::wallClockMs();
    poller.start();
    // The first poll has to come at once: this limit is shorter than the two-second idle pause.
    QTRY_COMPARE_WITH_TIMEOUT(count(), size_t(1), 1000);

    // Nothing plays, so the next poll is two seconds away; a demo switch cuts that short.
    QTest::qWait(200);
    // Measured from just before the switch. Some 200 ms of the 2000 ms pause are gone by now, so
    // without the wake the next event would come about 1.8 s later, well over the 1000 ms allowed
    // below.
    const qint64 wokenAt = clock.elapsed();
    rig.service->demoSet(true);
    QTRY_COMPARE_WITH_TIMEOUT(count(), size_t(2), 1000);
    // Stopped before the lock is taken for the rest of the test, so that no callback is left
    // waiting on it and events no longer grows under the references below.
    poller.stop();

    std::lock_guard guard(lock);
    const Json &first = events[0].second;
    QCOMPARE(dumpJsonQ(first["report"]), uR"({"track":null,"denied":[],"supported":true})"_s);
    QVERIFY(first["at"].is_number_float());
    QVERIFY(first["at"].get<double>() >= before);
    QVERIFY(first.begin().key() == "report");
    QCOMPARE(text(events[1].second["report"]["track"]["source"]), u"demo"_s);
    QVERIFY2(events[1].first - wokenAt < 1000, "the wake request did not cut the pause");
}

void TestNowPlaying::pollerEmitsToEveryWindow()
{
    Rig rig;
    EventBus bus;
    QList<std::pair<QString, QString>> seen; // target, event
    // Gives the lambda a home thread. A signal sent from another thread is queued to this one and
    // runs while the QTRY macro spins the event loop, so seen needs no lock.
    QObject context;
    connect(&bus, &EventBus::delivered, &context, [&](const QString &target, const QString &event, const Json &) {
        seen.append({ target, event });
    });
    rig.service->startPoller(bus);
    rig.service->startPoller(bus); // once only
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 1000);
    QCOMPARE(seen.first().first, QString());
    QCOMPARE(seen.first().second, u"now-playing"_s);
    // The bus is declared after the rig and would be destroyed before it, so the service has to be
    // released by hand here.
    rig.service.reset(); // stops the poller before the bus goes
}

// Runs with an event loop but without a display. The include below is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestNowPlaying)
#include "tst_now_playing.moc"
