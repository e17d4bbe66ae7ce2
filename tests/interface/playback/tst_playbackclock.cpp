// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/playback/nowplaying.h"
#include "interface/playback/playbackclock.h"

#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace vell;

// Lets the updateClock() table hold these types in its columns and QFETCH read them back. The
// macro specialises a Qt template, so it stands outside any namespace and before its first use.
Q_DECLARE_METATYPE(std::optional<vell::PlaybackClock>)
Q_DECLARE_METATYPE(vell::PlayingTrack)

namespace {

// The same song each time. Title, artist and album are fixed, so two of these tracks differ in
// identity only through the track id or the rounded duration.
PlayingTrack track(double position, bool playing, double duration = 215.4, QString trackId = u"7A3F"_s)
{
    return { u"music"_s, u"Blue"_s, u"Ann"_s, u"Sea"_s, duration, position, playing, std::move(trackId) };
}

// The clock as a report of this very track would have left it, so a later report of the same track
// and playing state counts as a continuation. The position is in seconds, the anchor time in
// milliseconds.
PlaybackClock clockFor(const PlayingTrack &t, double anchorPos, double anchorAt)
{
    return { trackIdentityKey(t), anchorPos, anchorAt, t.playing, t.duration };
}

} // namespace

// Follows a report from JSON to a position: the keys tell songs apart, updateClock() replaces or
// nudges the anchor, and clockPosition() extrapolates from it. Positions and durations are in
// seconds, clock times in milliseconds. A slot ending in _data fills the table, and the slot it is
// named after then runs once for each row.
class TestPlaybackClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data();
    void keys();
    void songKeyAcrossPlayers();
    void clockPosition_data();
    void clockPosition();
    void updateClock_data();
    void updateClock();
    void seekThenReports();
    void eventTime();
    void reportFromJson();
    void fileAndLyricsTravelWhenPresent_data();
    void fileAndLyricsTravelWhenPresent();
    void reportRejected_data();
    void reportRejected();
};

// The identity is source, track id, title, artist and rounded duration; the song key is only title
// and artist in lower case and the rounded duration. So 215.4 gives 215 in both, and 215.5 gives
// 216. The album is in neither.
void TestPlaybackClock::keys_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("song");
    QTest::addRow("example") << u"Blue"_s << u"Ann"_s << 215.4 << u"music|7A3F|Blue|Ann|215"_s << u"blue|ann|215"_s;
    QTest::addRow("half rounds up") << u"Blue"_s << u"Ann"_s << 215.5 << u"music|7A3F|Blue|Ann|216"_s
                                    << u"blue|ann|216"_s;
    QTest::addRow("just below half") << u"Blue"_s << u"Ann"_s << 215.49 << u"music|7A3F|Blue|Ann|215"_s
                                     << u"blue|ann|215"_s;
    QTest::addRow("no duration") << u"Blue"_s << u"Ann"_s << 0.0 << u"music|7A3F|Blue|Ann|0"_s << u"blue|ann|0"_s;
    // Lower case has to work beyond ASCII, here for accented Latin and for Greek; the identity
    // keeps the letters as they came.
    QTest::addRow("unicode lower case") << u"ÉTÉ"_s << u"ΑΝΝ"_s << 100.0 << u"music|7A3F|ÉTÉ|ΑΝΝ|100"_s
                                        << u"été|ανν|100"_s;
}

void TestPlaybackClock::keys()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(double, duration);
    QFETCH(QString, identity);
    QFETCH(QString, song);
    const PlayingTrack t { u"music"_s, title, artist, u"Sea"_s, duration, 0, true, u"7A3F"_s };
    QCOMPARE(trackIdentityKey(t), identity);
    QCOMPARE(songKey(t), song);
}

// The song key leaves out source and track id, so what is kept under it is found again when the
// same song plays in another player. The identity key does change, which makes the clock start
// afresh.
void TestPlaybackClock::songKeyAcrossPlayers()
{
    const PlayingTrack music = track(0, true);
    PlayingTrack spotify = music;
    spotify.source = u"spotify"_s;
    spotify.trackId = u"spotify:track:1"_s;
    QCOMPARE(songKey(spotify), songKey(music));
    QVERIFY(trackIdentityKey(spotify) != trackIdentityKey(music));

    // Nothing is escaped, so "|" inside names can make two songs share a key.
    PlayingTrack a = music, b = music;
    a.title = u"A|B"_s;
    a.artist = u"C"_s;
    b.title = u"A"_s;
    b.artist = u"B|C"_s;
    QCOMPARE(songKey(a), songKey(b));
}

// While playing, the position is the anchor plus the elapsed milliseconds divided by 1000, capped
// at the duration if that is above zero.
void TestPlaybackClock::clockPosition_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("position");
    // Anchored at 10 s at 2000 ms.
    QTest::addRow("paused, any time") << false << 180.0 << 99000.0 << 10.0;
    // 10 + (3500 − 2000) / 1000 = 11.5.
    QTest::addRow("playing extrapolates") << true << 180.0 << 3500.0 << 11.5;
    QTest::addRow("capped at the duration") << true << 180.0 << 500000.0 << 180.0;
    // A duration of 0 means unknown and sets no limit: 10 + 498 = 508.
    QTest::addRow("no cap without duration") << true << 0.0 << 500000.0 << 508.0;
    // A time before the anchor counts backwards: 10 − 2 = 8.
    QTest::addRow("no lower bound") << true << 180.0 << 0.0 << 8.0;
}

void TestPlaybackClock::clockPosition()
{
    QFETCH(bool, playing);
    QFETCH(double, duration);
    QFETCH(double, now);
    QFETCH(double, position);
    const PlaybackClock clock { u"k"_s, 10.0, 2000.0, playing, duration };
    QCOMPARE(vell::clockPosition(clock, now), position);
    QCOMPARE(currentPosition(clock, now), position);
    // Without a clock there is no song, and the position is 0 at any time.
    QCOMPARE(currentPosition(std::nullopt, now), 0.0);
}

// A report is compared with what the old clock predicts for the sample time. If track and playing
// state match and the drift is at most 0.25 s, the anchor moves a third of the way towards the
// report, which hides jitter; otherwise the report is taken as it stands.
void TestPlaybackClock::updateClock_data()
{
    QTest::addColumn<std::optional<PlaybackClock>>("old");
    QTest::addColumn<PlayingTrack>("report");
    QTest::addColumn<double>("sampleTime");
    QTest::addColumn<double>("anchorPos");
    QTest::addColumn<bool>("snapped"); // the fresh clock of the report, as opposed to a nudge

    // Both clocks are anchored at 0 ms, so the sample time is also the time elapsed: this one
    // predicts 11 at 1000 ms, the paused one still 30 at 5000 ms.
    const PlaybackClock playing10 = clockFor(track(10.0, true), 10.0, 0);
    const PlaybackClock paused30 = clockFor(track(30.0, false), 30.0, 0);

    QTest::addRow("first report") << std::optional<PlaybackClock>() << track(42.0, true) << 500.0 << 42.0 << true;
    QTest::addRow("a third of the drift")
        << std::optional(playing10) << track(11.1, true) << 1000.0 << 11.0 + 0.1 / 3 << false;
    QTest::addRow("behind by a little") << std::optional(playing10) << track(10.9, true) << 1000.0 << 11.0 - 0.1 / 3
                                        << false;
    // The limit itself still counts as small. Both 11.25 and 0.25 are exact in binary, so rounding
    // cannot tip this row over.
    QTest::addRow("exactly the tolerance")
        << std::optional(playing10) << track(11.25, true) << 1000.0 << 11.0 + 0.25 / 3 << false;
    // The prediction is 11, so the drift is a full second.
    QTest::addRow("drift beyond the tolerance snaps")
        << std::optional(playing10) << track(12.0, true) << 1000.0 << 12.0 << true;
    QTest::addRow("paused, same position") << std::optional(paused30) << track(30.0, false) << 5000.0 << 30.0 << false;
    QTest::addRow("paused, 0.2 s away") << std::optional(paused30) << track(30.2, false) << 5000.0 << 30.0 + 0.2 / 3
                                        << false;
    // A drift of 0.05 s would only be smoothed, but the change of playing state alone calls for a
    // fresh clock.
    QTest::addRow("paused to playing snaps")
        << std::optional(paused30) << track(30.05, true) << 5000.0 << 30.05 << true;
    QTest::addRow("playing to paused snaps")
        << std::optional(playing10) << track(11.0, false) << 1000.0 << 11.0 << true;
    // The position is as close as in the second row; the other track id alone decides.
    QTest::addRow("new track id snaps") << std::optional(playing10) << track(11.1, true, 215.4, u"8B00"_s) << 1000.0
                                        << 11.1 << true;
    // 179.5 + 1 would be 180.5, but the prediction stops at the duration of 180, so the drift is
    // 0.
    QTest::addRow("prediction capped at the end") << std::optional(clockFor(track(179.5, true, 180.0), 179.5, 0))
                                                  << track(180.0, true, 180.0) << 1000.0 << 180.0 << false;
}

void TestPlaybackClock::updateClock()
{
    QFETCH(std::optional<PlaybackClock>, old);
    QFETCH(PlayingTrack, report);
    QFETCH(double, sampleTime);
    QFETCH(double, anchorPos);
    QFETCH(bool, snapped);

    const PlaybackClock clock = vell::updateClock(old, report, sampleTime);
    // Nudged or replaced, the clock is anchored at the sample time, because its new position holds
    // for that moment.
    QCOMPARE(clock.anchorAt, sampleTime);
    // The nudged values contain thirds, so they are compared with a tolerance; a failure prints
    // all 17 digits.
    QVERIFY2(qFuzzyCompare(clock.anchorPos, anchorPos), qPrintable(QString::number(clock.anchorPos, 'g', 17)));
    QCOMPARE(clock.duration, report.duration);
    if (snapped) {
        QCOMPARE(clock.key, trackIdentityKey(report));
        QCOMPARE(clock.playing, report.playing);
        QCOMPARE(clock.anchorPos, report.position);
    } else {
        // Reading the old clock is allowed here, since the only row without one expects a fresh
        // clock. A nudge keeps key and playing state.
        QCOMPARE(clock.key, old->key);
        QCOMPARE(clock.playing, old->playing);
    }
}

void TestPlaybackClock::seekThenReports()
{
    const PlaybackClock playing = vell::updateClock(std::nullopt, track(12.0, true), 0);
    // A seek moves only the anchor, to 30 s at 100 ms. Key, playing state and duration stay, so
    // the next report is still compared with this clock.
    const PlaybackClock sought = seekClock(playing, 30.0, 100);
    QCOMPARE(vell::clockPosition(sought, 100), 30.0);
    QCOMPARE(sought.key, playing.key);
    QVERIFY(sought.playing);
    QCOMPARE(sought.duration, playing.duration);

    // The player followed: 31.1 a second later is a small drift and is smoothed.
    const PlaybackClock followed = vell::updateClock(sought, track(31.1, true), 1100);
    // One second after the seek the prediction is 31.0; the report is 0.1 ahead and a third of
    // that is added.
    QVERIFY(qFuzzyCompare(followed.anchorPos, 31.0 + 0.1 / 3));
    // The player ignored the seek: its next report snaps the clock back.
    const PlaybackClock ignored = vell::updateClock(sought, track(13.1, true), 1100);
    // 13.1 against a predicted 31.0 is far beyond the tolerance.
    QCOMPARE(ignored.anchorPos, 13.1);
}

void TestPlaybackClock::eventTime()
{
    // The event was stamped 250 ms before the wall clock's now, so on the local clock it happened
    // at 5000 − 250 = 4750.
    QCOMPARE(eventTimeToLocal(1'700'000'000'000.5, 5000.0, 1'700'000'000'250.5), 4750.0);

    const MonotonicClock clock;
    const double before = clock.now();
    QThread::msleep(20);
    const double after = clock.now();
    // One millisecond less than the sleep, in case it ends slightly early.
    QVERIFY(after - before >= 19.0);
    // An event stamped now lands at about the monotonic now.
    const double local = clock.eventTimeToLocal(MonotonicClock::wallNow());
    // The two clocks are read one after the other, so a busy machine gets some room.
    QVERIFY(std::abs(local - clock.now()) < 50.0);
}

void TestPlaybackClock::reportFromJson()
{
    const QByteArray event
        = R"({"report":{"track":{"source":"spotify","title":"夜空","artist":"さくら","album":"","duration":187.5,)"
          R"("position":3.25,"playing":true,"trackId":"spotify:track:x"},"denied":["music"],"supported":true},)"
          R"("at":1700000000123.75})";
    const std::optional<NowPlayingEvent> parsed = NowPlayingEvent::fromJson(parseJson(event));
    QVERIFY(parsed);
    QCOMPARE(parsed->at, 1700000000123.75);
    QVERIFY(parsed->report.track);
    const PlayingTrack &t = *parsed->report.track;
    QCOMPARE(t.source, u"spotify"_s);
    QCOMPARE(t.title, u"夜空"_s);
    QCOMPARE(t.duration, 187.5);
    QCOMPARE(t.position, 3.25);
    QVERIFY(t.playing);
    QCOMPARE(t.trackId, u"spotify:track:x"_s);
    QCOMPARE(parsed->report.denied, QStringList { u"music"_s });
    // Written back in the backend's key order.
    const Json report = parseJson(event)["report"];
    // Compared as text, so the order of the keys and the way numbers are written count as well.
    QCOMPARE(dumpJson(parsed->report.toJson()), dumpJson(report));

    const std::optional<NowPlaying> idle
        = NowPlaying::fromJson(parseJson(QByteArray(R"({"track":null,"denied":[],"supported":true})")));
    // A null track is a valid report that nothing plays, unlike the rejected ones further down.
    QVERIFY(idle && !idle->track);
    QCOMPARE(idle->supported, true);

    // Fields the backend always sends fall back to neutral values if absent.
    const std::optional<NowPlaying> sparse
        = NowPlaying::fromJson(parseJson(QByteArray(R"({"track":{"source":"demo"}})")));
    // A known source is enough for a track; missing numbers become 0, and "supported" counts as
    // true.
    QVERIFY(sparse && sparse->track);
    QCOMPARE(sparse->track->duration, 0.0);
    QCOMPARE(sparse->track->playing, false);
    QVERIFY(sparse->denied.isEmpty());
    QVERIFY(sparse->supported);
}

void TestPlaybackClock::fileAndLyricsTravelWhenPresent_data()
{
    QTest::addColumn<QByteArray>("track");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("lyrics");
    QTest::addColumn<bool>("sameBack"); // written back exactly as read
    // An object left open on purpose: each row adds its own fields, or none, and the closing
    // brace.
    const QByteArray head = R"({"source":"music","title":"T","artist":"A","album":"","duration":1.0,)"
                            R"("position":0.0,"playing":true,"trackId":"/0","player":"mpv")";
    QTest::addRow("both") << head + R"(,"url":"file:///m/a%20b.mp3","lyrics":"[00:01.00]la"})"
                          << u"file:///m/a%20b.mp3"_s << u"[00:01.00]la"_s << true;
    QTest::addRow("absent") << head + "}" << QString() << QString() << true;
    // Only a file's address is kept. This one is dropped, so the track written back differs from
    // the one read.
    QTest::addRow("a stream") << head + R"(,"url":"https://radio.invalid/x"})" << QString() << QString() << false;
    // Values of the wrong type are left out, but the track itself is still read.
    QTest::addRow("not a string") << head + R"(,"url":7,"lyrics":[]})" << QString() << QString() << false;
}

void TestPlaybackClock::fileAndLyricsTravelWhenPresent()
{
    QFETCH(QByteArray, track);
    QFETCH(QString, url);
    QFETCH(QString, lyrics);
    QFETCH(bool, sameBack);
    const std::optional<PlayingTrack> read = PlayingTrack::fromJson(parseJson(track));
    QVERIFY(read);
    QCOMPARE(read->url, url);
    QCOMPARE(read->lyrics, lyrics);
    QCOMPARE(dumpJson(read->toJson()) == dumpJson(parseJson(track)), sameBack);
}

// Reports that give no result at all. A track that is neither an object nor null spoils the whole
// report, as does a source that is not known.
void TestPlaybackClock::reportRejected_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addRow("not an object") << QByteArray("[]");
    QTest::addRow("unknown source") << QByteArray(R"({"track":{"source":"radio","title":"x"}})");
    QTest::addRow("track of another type") << QByteArray(R"({"track":"Blue"})");
}

void TestPlaybackClock::reportRejected()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!NowPlaying::fromJson(parseJson(payload)));
}

// Nothing here needs a window, so the tests run with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestPlaybackClock)
#include "tst_playbackclock.moc"
