// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/lyrics/lyricsbounds.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "support/fakebridge.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;
using vell::Json;

namespace {

// Artist, album and the playing flag are fixed and the title doubles as the track id, so two calls
// with the same arguments describe the same song. Tests rely on that when they build a track again
// only to get its songKey. No url is set; ownSong adds one.
vell::PlayingTrack track(const QString &title, double duration = 200, const QString &source = u"music"_s)
{
    vell::PlayingTrack t;
    t.source = source;
    t.title = title;
    t.artist = u"Artist"_s;
    t.album = u"Album"_s;
    t.duration = duration;
    t.playing = true;
    t.trackId = title;
    return t;
}

const char *syncedLrc = "[00:01.00]one\n[00:03.00]two\n";

} // namespace

// Qt Test runs each private slot as one test, in the order declared, apart from initTestCase,
// init, cleanup and the slot ending in _data. The lyrics tests drive a LyricsStore through a
// scripted lookup and a real key-value store; the now-playing tests drive a NowPlayingStore
// through a fake bridge. Expected state is compared directly where the store must answer at once,
// and with QTRY_ where it may need the event loop.
class TestStores : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void importWinsOverCache();
    void importFileDecodesOrRefuses();
    void importsThatWouldNotReadBackAreRefused();
    void demoIsNeverLookedUpOrCached();
    void cacheKeepsTheNewest150();
    void cachedNoneNeedsARetry();
    void hostileMapsCountAsEmpty();
    void lyricsAreBoundedWhereTheyEnter();
    void damagedCacheIsTrimmedInOnePass();
    void staleAnswerIsDropped();
    void loadLeavesReadyAloneAndRetriesErrors();
    void languageOverride();
    // Fills the table that orderOfSources runs through. Qt Test pairs the two by name, so they
    // have to be renamed together.
    void orderOfSources_data();
    void orderOfSources();
    void ownLyricsAreReadOnEveryPlay();
    void ownLyricsOfAStaleLoadAreDropped();

    void seekReanchorsThenSmoothsOrSnaps();
    void pausedReportsThatAgreeChangeNothing();
    void skipDuringDemoSendsNothing();
    void reportEndsDemoAndClearsClock();
    void followAppliesCommandAndEvents();
    void followFailureEndsProbing();
    void previewDemo();

private:
    // A lookup the test answers: each call is recorded and settles after `delayMs`.
    vell::LyricsStore::Lookup lookup(int delayMs = 0);

    // A song file (not audio) in the temporary home, with its own lyrics beside it when given.
    vell::PlayingTrack ownSong(const QString &title, const QString &beside);

    // Holds the databases of all tests until the test object goes away. It is declared before
    // m_kv, so it is destroyed, and its directory deleted, after the store that has a file open in
    // it.
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    // m_settings and each LyricsStore get this as a raw pointer, so it has to be created before
    // them and outlive them.
    std::unique_ptr<vell::KeyValueStore> m_kv;
    std::unique_ptr<vell::SettingsStore> m_settings;
    // Titles in the order they were looked up. A test compares this list, or its size, to prove
    // that an answer came from somewhere other than the lookup.
    QStringList m_asked;
    // What the lookup returns, by song title. A title without an entry gets a successful "no
    // lyrics" answer, not a failure.
    QHash<QString, vell::LrclibResult> m_answers;
    // Milliseconds before the lookup settles, by song title. An entry here wins over the delay
    // given to lookup().
    QHash<QString, int> m_delays;
};

void TestStores::initTestCase()
{
    // No ~/.lyrics of the user's reaches these tests.
    QVERIFY(m_home.isValid());
    // This has to happen before a store looks for files under the home directory. ownSong puts its
    // songs in the same directory.
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestStores::init()
{
    // One database file per test function, so tests don't see each other's maps. The rows of a
    // data-driven test share the function name and therefore the file: what one row stores is
    // still there for the next, unless the test resets it.
    m_kv = std::make_unique<vell::KeyValueStore>(
        m_dir.filePath(u"kv-%1.sqlite3"_s.arg(QString::fromLatin1(QTest::currentTestFunction()))));
    m_settings = std::make_unique<vell::SettingsStore>(m_kv.get(), QStringList { u"en-US"_s });
    // The test object is the same for the whole run, so recorded titles and scripted answers would
    // otherwise leak into the next test or row.
    m_asked.clear();
    m_answers.clear();
    m_delays.clear();
}

void TestStores::cleanup()
{
    // The settings store was given a raw pointer to m_kv, so it has to go first.
    m_settings.reset();
    m_kv.reset();
}

vell::LyricsStore::Lookup TestStores::lookup(int delayMs)
{
    // The query is taken by value, so it is kept in the coroutine's own frame across the wait. The
    // captures are not: they stay in the lambda object, so the Lookup holding it must live until a
    // suspended call has finished.
    return [this, delayMs](vell::SongQuery q) -> QCoro::Task<vell::LrclibResult> {
        // Recorded before the wait, so a lookup whose answer is later dropped still counts as
        // asked.
        m_asked << q.title;
        const int delay = m_delays.value(q.title, delayMs);
        // With no delay the coroutine never suspends and the answer is there as soon as the task
        // runs. A positive delay makes the answer arrive later through the event loop.
        if (delay > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay);
            co_await timer;
        }
        // Read after the wait, so the answer is the one scripted at the moment the lookup settles.
        co_return m_answers.value(q.title, vell::LrclibResult::success(vell::LyricsDoc::none()));
    };
}

void TestStores::importWinsOverCache()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    const auto song = track(u"A"_s);
    m_answers[u"A"_s]
        = vell::LrclibResult::success(vell::LyricsDoc::synced(QString::fromUtf8(syncedLrc), u"lrclib"_s, 7));
    // The lookup's answer has to be shown, and so cached, before the import. Otherwise clearImport
    // below would have no cached entry to return to.
    store.load(song);
    QTRY_COMPARE(store.state().status, u"ready"_s);
    QCOMPARE(store.state().result->origin, u"lrclib"_s);

    store.importLrc(song, u"[00:00.50]mine\n"_s);
    QCOMPARE(store.state().status, u"ready"_s);
    QCOMPARE(store.state().result->origin, u"import"_s);
    QCOMPARE(store.state().timed->first().text, u"mine"_s);

    // Compared without waiting: removing the import has to bring the cached lyrics back within the
    // call.
    store.clearImport(song);
    QCOMPARE(store.state().result->origin, u"lrclib"_s);
    QCOMPARE(m_asked, QStringList { u"A"_s }); // the cache answered, no second request
    QVERIFY(!store.readMap(vell::LyricsStore::ImportsKey).contains(vell::toStd(vell::songKey(song))));
}

// A map larger than the store reads back would read as empty, and the next import would write
// over every other song's import: such an import is refused and the others stay.
void TestStores::importsThatWouldNotReadBackAreRefused()
{
    using Outcome = vell::LyricsStore::ImportOutcome;
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    // The budget is lowered so that a small text can exceed it. The big import is 10 + 500 + 1 =
    // 511 characters and can't fit in 400, while "kept" and "small" take 15 and 16 characters plus
    // their keys.
    store.setImportsBudget(400);
    const auto first = track(u"first"_s);
    const auto second = track(u"second"_s);
    QVERIFY(store.importLrc(first, u"[00:01.00]kept\n"_s));
    const QByteArray big = "[00:01.00]" + QByteArray(500, 'x') + "\n";
    QCOMPARE(store.importFile(second, big), Outcome::StoreFull);
    // The stored map is read back instead of the shown state, since the point is that the refused
    // import left the first song's entry in place.
    const vell::Json imports = store.readMap(vell::LyricsStore::ImportsKey);
    QCOMPARE(imports.size(), 1u);
    QVERIFY(imports.contains(vell::toStd(vell::songKey(first))));
    // A refusal must not block later imports: one that fits is still added beside the first.
    QCOMPARE(store.importFile(second, "[00:01.00]small\n"), Outcome::Done);
    QCOMPARE(store.readMap(vell::LyricsStore::ImportsKey).size(), 2u);
}

// The bytes of a picked file: legacy encodings and UTF-16 are stored as the text they decode to;
// a file too large, of no known encoding or without time tags is refused and stores nothing.
void TestStores::importFileDecodesOrRefuses()
{
    using Outcome = vell::LyricsStore::ImportOutcome;
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    const auto song = track(u"A"_s);
    const std::string key = vell::toStd(vell::songKey(song));
    // A file that can't be opened reads as empty, which the QVERIFY2 in the loop turns into a
    // failure naming that file.
    auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString sources = QStringLiteral(VELL_SOURCE_DIR "/tests/interface/lyrics/fixtures/encodings/");
    const QString encoded = QStringLiteral(VELL_LRC_ENCODED_DIR "/");

    // Each case names the encoded file, the UTF-8 file holding the same text, and the language to
    // be detected from it. One source text serves several encodings.
    const struct {
        const char *file;
        const char *source;
        const char *lang;
    } cases[]
        = { { "zh-hans.gbk.lrc", "zh-hans.lrc", "zh-Hans" }, { "zh-hans.utf16le-bom.lrc", "zh-hans.lrc", "zh-Hans" },
              { "zh-hans.utf16be.lrc", "zh-hans.lrc", "zh-Hans" }, { "ja.sjis.lrc", "ja.lrc", "ja" } };
    // All cases import for the same song, so each one also replaces the import of the case before
    // it.
    for (const auto &c : cases) {
        const QByteArray bytes = read(encoded + QLatin1StringView(c.file));
        QVERIFY2(!bytes.isEmpty(), c.file);
        QCOMPARE(store.importFile(song, bytes), Outcome::Done);
        QCOMPARE(store.state().result->origin, u"import"_s);
        QCOMPARE(store.state().result->body, QString::fromUtf8(read(sources + QLatin1StringView(c.source))));
        QCOMPARE(store.state().detected, QLatin1StringView(c.lang));
        // U+FFFD is the character decoders put in place of bytes they can't read, so finding one
        // would mean the wrong encoding was chosen.
        QVERIFY(!store.state().timed->front().text.contains(QChar(0xFFFD)));
        QCOMPARE(store.readMap(vell::LyricsStore::ImportsKey)[key].get<std::string>(),
            vell::toStd(store.state().result->body));
    }

    // A snapshot taken after the last good import. The three refusals that follow must leave the
    // map equal to it, including this song's own entry.
    const Json before = store.readMap(vell::LyricsStore::ImportsKey);
    // The text starts with a valid time tag, so only its size can be the reason for refusal. It
    // ends up at the limit + 1 spaces + 12 bytes of lyrics line.
    QByteArray tooLarge(vell::lrcImportLimit + 1, ' ');
    tooLarge.prepend("[00:01.00]x\n");
    QCOMPARE(store.importFile(song, tooLarge), Outcome::TooLarge);
    // The length is given explicitly: 10 bytes of time tag and 7 bytes that follow. It has to
    // change with the literal.
    QCOMPARE(
        store.importFile(song, QByteArray("[00:01.00]\x01\x02\x80\x81\xfe\x03\x04", 17)), Outcome::UnknownEncoding);
    // This text decodes without trouble but has no time tag, so it gets a different outcome from
    // the bytes above.
    QCOMPARE(store.importFile(song, "just words\n"), Outcome::NotLrc);
    QVERIFY(store.readMap(vell::LyricsStore::ImportsKey) == before);
    // Exactly the limit is still accepted.
    QByteArray atLimit("[00:01.00]x\n");
    // The first line takes 12 bytes and the padding is the limit less those 12, which makes the
    // total exactly the limit.
    atLimit.append(QByteArray(vell::lrcImportLimit - atLimit.size(), ' '));
    QCOMPARE(store.importFile(song, atLimit), Outcome::Done);
}

void TestStores::demoIsNeverLookedUpOrCached()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    const auto demo = track(vell::demosong::title.toString(), 50, u"demo"_s);
    store.load(demo);
    // No QTRY_ here: the demo's lyrics have to be ready when load returns.
    QCOMPARE(store.state().status, u"ready"_s);
    QCOMPARE(store.state().result->origin, u"demo"_s);
    QVERIFY(store.state().timed && store.state().timed->size() >= 8);
    QVERIFY(m_asked.isEmpty());
    QVERIFY(store.readMap(vell::LyricsStore::CacheKey).empty());
}

void TestStores::cacheKeepsTheNewest150()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    qint64 now = 1000;
    // The store takes its write times from this function, so the test decides the age of each
    // entry by setting `now` before the load.
    store.setClock([&] { return now; });
    for (int i = 0; i < 151; ++i) {
        // Write times out of order with the names, so "oldest" is by time, not by insertion.
        now = i == 0 ? 5000 : (i == 1 ? 10 : 6000 + i);
        store.load(track(u"song %1"_s.arg(i)));
        // Waiting in each round lets an answer be cached under its own time, before `now` moves
        // on.
        QTRY_COMPARE(store.state().status, u"ready"_s);
    }
    const Json cache = store.readMap(vell::LyricsStore::CacheKey);
    QCOMPARE(cache.size(), size_t(150));
    QVERIFY(!cache.contains(vell::toStd(vell::songKey(track(u"song 1"_s)))));
    QVERIFY(cache.contains(vell::toStd(vell::songKey(track(u"song 0"_s)))));
}

void TestStores::cachedNoneNeedsARetry()
{
    {
        // This store lives only inside the block. The next one can know about the song only
        // through what was written to m_kv.
        vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
        store.load(track(u"N"_s));
        QTRY_COMPARE(store.state().status, u"ready"_s);
        QCOMPARE(store.state().result->kind, vell::LyricsDoc::Kind::None);
    }
    // A later window (or play) shows not-found from the cache without asking.
    vell::LyricsStore again(m_kv.get(), m_settings.get(), lookup());
    again.load(track(u"N"_s));
    QCOMPARE(again.state().status, u"ready"_s);
    QCOMPARE(m_asked, QStringList { u"N"_s });
    m_answers[u"N"_s]
        = vell::LrclibResult::success(vell::LyricsDoc::synced(QString::fromUtf8(syncedLrc), u"lrclib"_s, 1));
    // Unlike load, retry must go past the cached "none" and ask again, which makes this the second
    // title in m_asked.
    again.retry(track(u"N"_s));
    // Waits for the kind, because the status was already "ready" from the cached answer and would
    // prove nothing.
    QTRY_COMPARE(again.state().result->kind, vell::LyricsDoc::Kind::Synced);
    QCOMPARE(m_asked.size(), 2);
}

void TestStores::hostileMapsCountAsEmpty()
{
    // A deep value followed by another key used to crash every start.
    const QString deep = u"{\"x\":"_s + QString(60000, u'[') + QString(60000, u']') + u",\"k\":1}"_s;
    m_kv->set(QString::fromLatin1(vell::LyricsStore::CacheKey), deep);
    m_kv->set(QString::fromLatin1(vell::LyricsStore::ImportsKey), deep);
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    QVERIFY(store.readMap(vell::LyricsStore::CacheKey).empty());
    QVERIFY(store.readMap(vell::LyricsStore::ImportsKey).empty());
    // With both maps counting as empty the store must still work: the song is looked up as if it
    // had never been seen.
    store.load(track(u"A"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    QCOMPARE(m_asked, QStringList { u"A"_s });
}

void TestStores::lyricsAreBoundedWhereTheyEnter()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    // One line far over the length limit, used below with a short line after it. That the short
    // line survives shows the cut is made per line and doesn't drop the rest of the text.
    const QString word(32000, u'x');
    QString many;
    for (int i = 0; i < 30000; ++i)
        many += u"[%1:%2.00]line\n"_s.arg(i / 60 % 100, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0'));
    m_answers[u"long"_s] = vell::LrclibResult::success(
        vell::LyricsDoc::synced(u"[00:01.00]"_s + word + u"\n[00:02.00]end"_s, u"lrclib"_s, 1));
    m_answers[u"many"_s] = vell::LrclibResult::success(vell::LyricsDoc::synced(many, u"lrclib"_s, 2));

    // From the service: what is shown and what is cached are both cut.
    store.load(track(u"long"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    // The time tag counts as part of the line: the first line of the body is exactly the maximum
    // long with its tag included.
    QCOMPARE(store.state().result->body.section(u'\n', 0, 0).size(), vell::lyricsbounds::MaxLineLength);
    QCOMPARE(store.state().timed->last().text, u"end"_s);
    const Json cache = store.readMap(vell::LyricsStore::CacheKey);
    // A cache entry holds the lyrics document under "r" and the time of writing under "at".
    const auto cached = vell::LyricsDoc::fromJson(cache[vell::toStd(vell::songKey(track(u"long"_s)))]["r"]);
    QVERIFY(cached && vell::withinLyricsBounds(cached->body));

    store.load(track(u"many"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    QCOMPARE(store.state().timed->size(), qsizetype(vell::lyricsbounds::MaxLines));

    // From an import: stored cut.
    store.importLrc(track(u"mine"_s), many);
    const Json imports = store.readMap(vell::LyricsStore::ImportsKey);
    const QString stored = vell::fromStd(imports[vell::toStd(vell::songKey(track(u"mine"_s)))].get<std::string>());
    QVERIFY(vell::withinLyricsBounds(stored));
    // Lines are counted as newlines plus one, so the stored text must not end in a newline after
    // the cut.
    QCOMPARE(stored.count(u'\n') + 1, vell::lyricsbounds::MaxLines);

    // From a cache written by hand (or by an older version): cut when read.
    Json hand = Json::object();
    // Written straight to the key-value store, so the cut made when the store itself writes an
    // entry can't be what makes this pass.
    hand[vell::toStd(vell::songKey(track(u"hand"_s)))]
        = Json { { "r", vell::LyricsDoc::synced(u"[00:01.00]"_s + word, u"lrclib"_s).toJson() }, { "at", 1 } };
    m_kv->set(QString::fromLatin1(vell::LyricsStore::CacheKey), vell::dumpJsonQ(hand));
    store.load(track(u"hand"_s));
    QCOMPARE(store.state().status, u"ready"_s);
    QVERIFY(vell::withinLyricsBounds(store.state().result->body));
}

void TestStores::damagedCacheIsTrimmedInOnePass()
{
    // 20,000 entries, written by something else: the next write keeps the 150 newest.
    Json cache = Json::object();
    // Times fall as the number rises: k0 has 20000 and is the newest, k19999 has 1.
    for (int i = 0; i < 20000; ++i)
        vell::appendMember(
            cache, "k" + std::to_string(i), Json { { "r", vell::LyricsDoc::none().toJson() }, { "at", 20000 - i } });
    m_kv->set(QString::fromLatin1(vell::LyricsStore::CacheKey), vell::dumpJsonQ(cache));
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    // Later than every time in the damaged map, so the new song is the newest entry. It takes one
    // of the 150 places and leaves 149 for the old ones, k0 to k148; k149 is the first to go.
    store.setClock([] { return qint64(1000000); });
    store.load(track(u"new"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    const Json after = store.readMap(vell::LyricsStore::CacheKey);
    QCOMPARE(after.size(), size_t(150));
    QVERIFY(after.contains("k0"));
    QVERIFY(after.contains("k148"));
    QVERIFY(!after.contains("k149"));
    QVERIFY(after.contains(vell::toStd(vell::songKey(track(u"new"_s)))));
}

void TestStores::staleAnswerIsDropped()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    // Song A settles 300 ms after it was asked for, well after B has been shown.
    m_delays[u"slow A"_s] = 300;
    m_answers[u"slow A"_s] = vell::LrclibResult::success(vell::LyricsDoc::synced(u"[00:01.00]A\n"_s, u"lrclib"_s, 1));
    m_answers[u"quick B"_s] = vell::LrclibResult::success(vell::LyricsDoc::synced(u"[00:01.00]B\n"_s, u"lrclib"_s, 2));
    store.load(track(u"slow A"_s));
    store.load(track(u"quick B"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    // Waits past the 300 ms, so that A's answer has arrived by the time the checks run. Without
    // this they would pass simply because it was still on its way.
    QTest::qWait(450);
    QCOMPARE(store.state().song, vell::songKey(track(u"quick B"_s)));
    QCOMPARE(store.state().timed->first().text, u"B"_s);
    const Json cache = store.readMap(vell::LyricsStore::CacheKey);
    // A late answer is not only kept off the screen but also left out of the cache.
    QVERIFY(!cache.contains(vell::toStd(vell::songKey(track(u"slow A"_s)))));
}

void TestStores::loadLeavesReadyAloneAndRetriesErrors()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    m_answers[u"E"_s] = vell::LrclibResult::failure(u"LRCLIB 500"_s);
    store.load(track(u"E"_s));
    QTRY_COMPARE(store.state().status, u"error"_s);
    QVERIFY(store.readMap(vell::LyricsStore::CacheKey).empty()); // failures are not cached
    m_answers[u"E"_s] = vell::LrclibResult::success(vell::LyricsDoc::instrumental());
    // The same song again: an error makes load ask a second time, where a ready state would be
    // left alone.
    store.load(track(u"E"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    // Attached only now, so it counts nothing but what the third load does.
    QSignalSpy spy(&store, &vell::LyricsStore::changed);
    store.load(track(u"E"_s));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_asked.size(), 2);
}

void TestStores::languageOverride()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    const auto song = track(u"L"_s);
    // The kana in this line are what the Japanese detection rests on.
    store.importLrc(song, u"[00:01.00]きみのこえ\n"_s);
    QCOMPARE(store.state().detected, u"ja"_s);
    QCOMPARE(store.state().lang, u"ja"_s);
    // The override is stored in the settings under the song's key. The lyrics store has to pick it
    // up at once, without a new load.
    m_settings->setLangOverride(vell::songKey(song), u"ko"_s);
    QCOMPARE(store.state().lang, u"ko"_s);
    // An empty language removes the override, and the detected one applies again.
    m_settings->setLangOverride(vell::songKey(song), QString());
    QCOMPARE(store.state().lang, u"ja"_s);
}

// Each data row gets a directory named after its tag, so rows that use the same title don't share
// files. Outside a data-driven test the tag is null and the files go straight into the temporary
// home, where the title alone keeps them apart.
vell::PlayingTrack TestStores::ownSong(const QString &title, const QString &beside)
{
    const QString dir = m_home.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    QDir().mkpath(dir);
    const QString path = dir + u'/' + title + u".mp3"_s;
    QFile song(path);
    if (song.open(QIODevice::WriteOnly))
        song.write("ID3 but not really audio");
    // Removes lyrics left from an earlier call, so that an empty `beside` really means there are
    // none.
    QFile::remove(dir + u'/' + title + u".lrc"_s);
    if (!beside.isEmpty()) {
        QFile lrc(dir + u'/' + title + u".lrc"_s);
        if (lrc.open(QIODevice::WriteOnly))
            lrc.write(beside.toUtf8());
    }
    vell::PlayingTrack t = track(title);
    // The file URL is what connects the track to its place on disk, and so to the .lrc next to it.
    t.url = QUrl::fromLocalFile(path).toString();
    return t;
}

void TestStores::orderOfSources_data()
{
    // The user's import, the demo, the song's own lyrics, the cache, LRCLIB. Synced lyrics of the
    // song's own end the search; plain ones give way only to synced ones from the cache or LRCLIB.
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("own"); // beside the file: "synced", "plain" or none
    QTest::addColumn<QString>("cached"); // "synced", "none" or no entry
    QTest::addColumn<QString>("answer"); // LRCLIB: "synced", "plain", "none" or "error"
    QTest::addColumn<QString>("shown"); // origin and kind, "file plain"
    QTest::addColumn<bool>("asked");

    // Every lower source is stocked with synced lyrics as well, so the result shows which one wins
    // and not merely which one exists.
    QTest::addRow("import over own") << true << u"music"_s << u"synced"_s << u"synced"_s << u"synced"_s
                                     << u"import synced"_s << false;
    QTest::addRow("demo over own") << false << u"demo"_s << u"synced"_s << QString() << u"synced"_s << u"demo synced"_s
                                   << false;
    QTest::addRow("own synced over cache")
        << false << u"music"_s << u"synced"_s << u"synced"_s << u"synced"_s << u"file synced"_s << false;
    QTest::addRow("own synced, never asked")
        << false << u"music"_s << u"synced"_s << QString() << u"synced"_s << u"file synced"_s << false;
    QTest::addRow("own plain, cache synced")
        << false << u"music"_s << u"plain"_s << u"synced"_s << u"none"_s << u"lrclib synced"_s << false;
    // A cached "none" settles the question: LRCLIB would have synced lyrics here, but it isn't
    // asked and the plain ones stay.
    QTest::addRow("own plain, cache none")
        << false << u"music"_s << u"plain"_s << u"none"_s << u"synced"_s << u"file plain"_s << false;
    QTest::addRow("own plain, LRCLIB synced")
        << false << u"music"_s << u"plain"_s << QString() << u"synced"_s << u"lrclib synced"_s << true;
    QTest::addRow("own plain, LRCLIB plain")
        << false << u"music"_s << u"plain"_s << QString() << u"plain"_s << u"file plain"_s << true;
    QTest::addRow("own plain, LRCLIB none")
        << false << u"music"_s << u"plain"_s << QString() << u"none"_s << u"file plain"_s << true;
    // With plain lyrics already in hand a failed lookup must not surface as an error: the state
    // still has to become "ready".
    QTest::addRow("own plain, LRCLIB fails")
        << false << u"music"_s << u"plain"_s << QString() << u"error"_s << u"file plain"_s << true;
    QTest::addRow("nothing own, cache") << false << u"music"_s << QString() << u"synced"_s << u"none"_s
                                        << u"lrclib synced"_s << false;
    QTest::addRow("nothing own, LRCLIB") << false << u"music"_s << QString() << QString() << u"synced"_s
                                         << u"lrclib synced"_s << true;
}

void TestStores::orderOfSources()
{
    QFETCH(bool, imported);
    QFETCH(QString, source);
    QFETCH(QString, own);
    QFETCH(QString, cached);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    QFETCH(bool, asked);

    // The plain variant is plain because it has no time tag. An empty text makes ownSong write no
    // lyrics file.
    vell::PlayingTrack song = ownSong(u"Song"_s,
        own == u"synced"      ? u"[00:01.00]own synced\n"_s
            : own == u"plain" ? u"own plain words\n"_s
                              : QString());
    // Set before the key is computed, so the key belongs to the song exactly as load will see it.
    song.source = source;
    const std::string key = vell::toStd(vell::songKey(song));
    // The rows share one database file, so both maps are emptied here. Otherwise a row would find
    // the import or cache entry of the row before it.
    for (const char *map : { vell::LyricsStore::ImportsKey, vell::LyricsStore::CacheKey })
        m_kv->set(QString::fromUtf8(map), u"{}"_s);
    // An import is stored as the bare LRC text under the song's key, without the "r" and "at"
    // wrapper of a cache entry.
    if (imported)
        m_kv->set(QString::fromUtf8(vell::LyricsStore::ImportsKey),
            vell::dumpJsonQ(Json { { key, "[00:01.00]imported\n" } }));
    if (!cached.isEmpty()) {
        const vell::LyricsDoc doc = cached == u"synced"
            ? vell::LyricsDoc::synced(u"[00:01.00]cached\n"_s, u"lrclib"_s, 3)
            : vell::LyricsDoc::none();
        Json cache = Json::object();
        cache[key] = Json { { "r", doc.toJson() }, { "at", 1 } };
        m_kv->set(QString::fromUtf8(vell::LyricsStore::CacheKey), vell::dumpJsonQ(cache));
    }
    // There is no branch for "none": the lookup already gives that answer for a title without an
    // entry.
    if (answer == u"error")
        m_answers[u"Song"_s] = vell::LrclibResult::failure(u"offline"_s);
    else if (answer == u"synced")
        m_answers[u"Song"_s]
            = vell::LrclibResult::success(vell::LyricsDoc::synced(u"[00:01.00]found\n"_s, u"lrclib"_s, 9));
    else if (answer == u"plain")
        m_answers[u"Song"_s] = vell::LrclibResult::success(vell::LyricsDoc::plain(u"found words"_s, 9));

    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    store.load(song);
    QTRY_COMPARE(store.state().status, u"ready"_s);
    const vell::LyricsDoc &doc = *store.state().result;
    QCOMPARE(doc.origin + u' ' + vell::LyricsDoc::kindName(doc.kind), shown);
    QCOMPARE(m_asked.size(), asked ? 1 : 0);
    // The song's own lyrics never enter the cache; LRCLIB's answer does, whatever is shown.
    const Json cache = store.readMap(vell::LyricsStore::CacheKey);
    // Rows that began with a cached entry prove nothing here and are skipped. In the others an
    // entry appears exactly when LRCLIB was asked and did not fail. In "own plain, LRCLIB plain"
    // the file's lyrics are shown, yet the answer is still cached.
    if (cached.isEmpty())
        QCOMPARE(cache.contains(key), asked && answer != u"error");
    // Searches the serialized cache for the origin given to a song's own lyrics. The quotes make
    // it match a whole string, not a part of a longer one.
    QVERIFY(!vell::dumpJsonQ(cache).contains(u"\"file\""_s));
}

void TestStores::ownLyricsAreReadOnEveryPlay()
{
    // No lyrics anywhere at first: LRCLIB has none, and that answer is cached.
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    const vell::PlayingTrack song = ownSong(u"Later"_s, QString());
    store.load(song);
    QTRY_COMPARE(store.state().status, u"ready"_s);
    QCOMPARE(store.state().result->kind, vell::LyricsDoc::Kind::None);

    // The user saves a .lrc beside the file; the song comes again after another one.
    QFile lrc(QFileInfo(QUrl(song.url).toLocalFile()).path() + u"/Later.lrc"_s);
    QVERIFY(lrc.open(QIODevice::WriteOnly));
    lrc.write("[00:01.00]saved by hand\n");
    lrc.close();
    // Another song has to come in between, because loading a song that is already ready does
    // nothing.
    store.load(track(u"Other"_s));
    // The status is still "ready" from the previous song, so the song is checked first.
    QTRY_COMPARE(store.state().song, vell::songKey(track(u"Other"_s)));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    store.load(song);
    QTRY_COMPARE(store.state().status, u"ready"_s);
    QCOMPARE(store.state().result->origin, u"file"_s);
    QCOMPARE(store.state().timed->first().text, u"saved by hand"_s);

    // The song starts again after the user has edited the file: the new text shows, without a
    // pass through "loading"; once the file is gone, the order goes on to the cached answer.
    QSignalSpy changes(&store, &vell::LyricsStore::changed);
    QStringList statuses;
    // Notes the status at each change, so a short pass through "loading" would show up as an extra
    // entry even if it was over before the test looked.
    connect(&store, &vell::LyricsStore::changed, this, [&] { statuses << store.state().status; });
    QVERIFY(lrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lrc.write("[00:01.00]edited by hand\n");
    lrc.close();
    store.recheckOwn(song);
    QTRY_COMPARE(store.state().timed->first().text, u"edited by hand"_s);
    QCOMPARE(statuses, QStringList { u"ready"_s });
    store.recheckOwn(song); // unchanged: nothing happens
    // Gives a read in the background time to finish, so that an unwanted change would be counted.
    // The one change expected is that of the edit above.
    QTest::qWait(100);
    QCOMPARE(changes.size(), 1);
    QVERIFY(lrc.remove());
    store.recheckOwn(song);
    // The cached answer for this song is the "none" from the first load, so that is what shows,
    // without another lookup.
    QTRY_COMPARE(store.state().result->kind, vell::LyricsDoc::Kind::None);
    QCOMPARE(store.state().status, u"ready"_s);
    // The lambda writes to a local list and its job is done. The loads below do pass through other
    // states and are not meant to be recorded.
    disconnect(&store, &vell::LyricsStore::changed, this, nullptr);
    QVERIFY(lrc.open(QIODevice::WriteOnly));
    lrc.write("[00:01.00]saved by hand\n");
    lrc.close();
    store.load(track(u"Other"_s));
    QTRY_COMPARE(store.state().status, u"ready"_s);
    store.load(song);
    QTRY_COMPARE(store.state().result->origin, u"file"_s);

    // An import goes over it, and its removal comes back to it.
    QVERIFY(store.importLrc(song, u"[00:00.50]imported\n"_s));
    QTRY_COMPARE(store.state().result->origin, u"import"_s);
    store.clearImport(song);
    QTRY_COMPARE(store.state().result->origin, u"file"_s);
    // Each song was looked up once in the whole test. All later loads, rechecks and the removed
    // import were served from the file or the cache.
    QCOMPARE(m_asked, (QStringList { u"Later"_s, u"Other"_s }));
}

void TestStores::ownLyricsOfAStaleLoadAreDropped()
{
    vell::LyricsStore store(m_kv.get(), m_settings.get(), lookup());
    const vell::PlayingTrack first = ownSong(u"First"_s, u"[00:01.00]first\n"_s);
    store.load(first);
    // The user skips on before the file is read.
    store.load(track(u"Second"_s, 200, u"demo"_s));
    QCOMPARE(store.state().result->origin, u"demo"_s);
    // Leaves time for the first song's file to be read, so the checks after it see the state once
    // that result has come in.
    QTest::qWait(200);
    QCOMPARE(store.state().song, vell::songKey(track(u"Second"_s, 200, u"demo"_s)));
    QCOMPARE(store.state().result->origin, u"demo"_s);
}

void TestStores::seekReanchorsThenSmoothsOrSnaps()
{
    vell::test::FakeBridge bridge;
    vell::MonotonicClock clock;
    vell::NowPlayingStore store(&bridge, &clock);
    auto t = track(u"S"_s);
    t.position = 10;
    vell::NowPlaying report;
    report.track = t;
    // The second argument is the time, in milliseconds, at which the report was true. Later calls
    // pass made-up times, so the test needn't sleep.
    store.apply(report, clock.now());

    store.seek(30);
    // The position must move before any report confirms it. The tolerance covers the time that
    // passes while the song plays.
    QVERIFY(qAbs(store.position() - 30) < 0.05);
    QCOMPARE(bridge.calls.last().first, u"player_command"_s);
    QVERIFY(bridge.calls.last().second["action"] == "seek");
    QVERIFY(bridge.calls.last().second["position"] == 30.0);

    // 1 s later the player says 31.1: a drift of about 0.1 is smoothed by a third.
    const double at = store.state().clock->anchorAt + 1000;
    t.position = 31.1;
    report.track = t;
    store.apply(report, at);
    QVERIFY(qAbs(vell::clockPosition(*store.state().clock, at) - (31.0 + 0.1 / 3)) < 0.01);

    // The player ignored the seek and still says 12: snap.
    t.position = 12;
    report.track = t;
    store.apply(report, at + 10);
    QCOMPARE(vell::clockPosition(*store.state().clock, at + 10), 12.0);
}

void TestStores::pausedReportsThatAgreeChangeNothing()
{
    vell::test::FakeBridge bridge;
    vell::MonotonicClock clock;
    vell::NowPlayingStore store(&bridge, &clock);
    auto t = track(u"S"_s);
    t.position = 42;
    t.playing = false;
    vell::NowPlaying report;
    report.track = t;
    store.apply(report, 1000);
    // Attached after the first report, which is a change of its own and must not be counted.
    QSignalSpy changed(&store, &vell::NowPlayingStore::changed);

    // The poller repeats itself every cycle while the player rests.
    store.apply(report, 3000);
    store.apply(report, 5000);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(store.position(), 42.0);

    // A paused player that moved (a seek elsewhere) or starts again is news.
    t.position = 42.2;
    report.track = t;
    store.apply(report, 7000);
    QCOMPARE(changed.count(), 1);
    QVERIFY(qAbs(store.position() - (42 + 0.2 / 3)) < 1e-9);
    t.playing = true;
    report.track = t;
    store.apply(report, 9000);
    QCOMPARE(changed.count(), 2);
    QVERIFY(store.state().clock->playing);
    // When play starts again the clock is anchored at the time of the report, so the position
    // counts on from there and not from the pause.
    QCOMPARE(store.state().clock->anchorAt, 9000.0);
}

void TestStores::skipDuringDemoSendsNothing()
{
    vell::test::FakeBridge bridge;
    vell::MonotonicClock clock;
    vell::NowPlayingStore store(&bridge, &clock);
    vell::NowPlaying report;
    report.track = track(u"D"_s, 50, u"demo"_s);
    store.apply(report, clock.now());
    store.skip(u"next"_s);
    QVERIFY(bridge.calls.isEmpty());
    // The same call with a real source does reach the bridge, which shows that the silence above
    // was due to the demo.
    report.track = track(u"M"_s);
    store.apply(report, clock.now());
    store.skip(u"next"_s);
    QCOMPARE(bridge.commandNames(), QStringList { u"player_command"_s });
    QVERIFY(bridge.calls.last().second["source"] == "music");
    QVERIFY(bridge.calls.last().second["action"] == "next");
}

void TestStores::reportEndsDemoAndClearsClock()
{
    vell::test::FakeBridge bridge;
    vell::MonotonicClock clock;
    vell::NowPlayingStore store(&bridge, &clock);
    store.setDemo(true);
    QVERIFY(store.state().demo);
    // Turning the demo on is also sent over the bridge, with "on" as its argument.
    QVERIFY(bridge.calls.last().second["on"] == true);
    vell::NowPlaying report;
    report.track = track(u"Music song"_s);
    store.apply(report, clock.now());
    QVERIFY(!store.state().demo);
    // A report without a track means nothing is playing: the clock goes away, and position()
    // answers 0 instead of failing.
    report.track.reset();
    store.apply(report, clock.now());
    QVERIFY(!store.state().clock);
    QCOMPARE(store.position(), 0.0);
}

void TestStores::followAppliesCommandAndEvents()
{
    vell::test::FakeBridge bridge;
    vell::MonotonicClock clock;
    vell::NowPlaying first;
    first.track = track(u"First"_s);
    // The reply has to be in place before followNowPlaying asks for the current song.
    bridge.replies[u"now_playing"_s] = vell::Reply::success(first.toJson());
    vell::NowPlayingStore store(&bridge, &clock);
    QVERIFY(store.state().probing);
    // Attached before following starts, so the count of 2 below is made up of the first song from
    // the command's reply and the second from the event.
    QSignalSpy songs(&store, &vell::NowPlayingStore::songChanged);
    store.followNowPlaying();
    QTRY_VERIFY(!store.state().probing);
    QCOMPARE(store.state().track->title, u"First"_s);

    vell::NowPlaying second;
    second.track = track(u"Second"_s);
    Json event = Json::object();
    event["report"] = second.toJson();
    event["at"] = vell::MonotonicClock::wallNow();
    // Compared right after without waiting: the event has to be applied before emitAll returns.
    bridge.emitAll(u"now-playing"_s, event);
    QCOMPARE(store.state().track->title, u"Second"_s);
    QCOMPARE(songs.count(), 2);

    // From here on an event must change nothing, so the third song never shows.
    store.stopFollowing();
    second.track = track(u"Third"_s);
    event["report"] = second.toJson();
    bridge.emitAll(u"now-playing"_s, event);
    QCOMPARE(store.state().track->title, u"Second"_s);
}

void TestStores::followFailureEndsProbing()
{
    vell::test::FakeBridge bridge;
    vell::MonotonicClock clock;
    bridge.replies[u"now_playing"_s] = vell::Reply::failure(u"worker failed"_s);
    vell::NowPlayingStore store(&bridge, &clock);
    store.followNowPlaying();
    // A failed command also has to end the probing, or the store would stay in its initial state
    // for good. No track is set.
    QTRY_VERIFY(!store.state().probing);
    QVERIFY(!store.state().track);
}

void TestStores::previewDemo()
{
    // Without a shell there is no player to ask, so the store starts out neither probing nor
    // supported, and following has to be harmless.
    vell::test::FakeBridge bridge(/*shell=*/false);
    vell::MonotonicClock clock;
    vell::NowPlayingStore store(&bridge, &clock);
    QVERIFY(!store.state().probing);
    QVERIFY(!store.state().supported);
    store.followNowPlaying();
    store.setDemo(true);
    QVERIFY(store.state().track);
    QCOMPARE(store.state().track->source, u"demo"_s);
    // The target lies beyond the position the demo accepts: it is held at about 49.9. Both this
    // and playPause act on the local state only.
    store.seek(55);
    store.playPause();
    QVERIFY(qAbs(store.position() - 49.9) < 0.05);
    QVERIFY(bridge.calls.isEmpty()); // preview mode never sends a command
}

// Runs the tests with a QCoreApplication and no GUI. The event loop it provides is what the timers
// and the QTRY_ checks need.
QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
