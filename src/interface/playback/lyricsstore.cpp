// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/playback/lyricsstore.h"

#include "interface/lyrics/demosong.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/lyrics/lyricsbounds.h"
#include "interface/lyrics/ownlyrics.h"
#include "interface/lyrics/preparedlyrics.h"
#include "interface/playback/playbackclock.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vell {

using namespace Qt::StringLiterals;

LyricsStore::LyricsStore(KeyValueStore *storage, SettingsStore *settings, Lookup lookup, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_settings(settings)
    , m_lookup(std::move(lookup))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    if (m_settings)
        connect(m_settings, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
            if (now.langOverrides != before.langOverrides)
                applyOverride();
        });
}

Json LyricsStore::readMap(const char *key) const
{
    if (!m_storage)
        return Json::object();
    const auto text = m_storage->get(QString::fromUtf8(key));
    if (!text)
        return Json::object();
    Json map = parseJson(*text, jsonlimits::store);
    if (!map.is_object())
        return Json::object();
    return map;
}

void LyricsStore::writeMap(const char *key, const Json &map)
{
    if (m_storage)
        m_storage->set(QString::fromUtf8(key), dumpJsonQ(map));
}

void LyricsStore::load(const PlayingTrack &track)
{
    const QString key = songKey(track);
    // Another file of the same song (a second copy, a remaster tagged alike) has lyrics of its own.
    if (m_state.song == key && m_loadedUrl == track.url && m_state.status != u"error" && m_state.status != u"idle")
        return;
    run(track, false);
}

void LyricsStore::retry(const PlayingTrack &track)
{
    run(track, true);
}

void LyricsStore::recheckOwn(const PlayingTrack &track)
{
    recheck(track);
}

QCoro::Task<> LyricsStore::recheck(PlayingTrack track)
{
    const QString key = songKey(track);
    if (track.source == u"demo" || m_state.song != key || m_state.status != u"ready" || !m_state.result)
        co_return;
    if (m_state.result->origin == u"import")
        co_return; // comes first whatever the files say
    const quint64 number = m_loads;
    QPointer<LyricsStore> self(this);
    OwnLyricsQuery query { track.url, track.artist, track.title, track.lyrics, QDir::homePath() };
    const std::optional<OwnLyrics> own = co_await QtConcurrent::run(readOwnLyrics, std::move(query));
    if (!self || number != m_loads || m_state.song != key || !m_state.result)
        co_return;
    const LyricsDoc shown = *m_state.result;
    if (own && own->doc.kind == LyricsDoc::Kind::Synced) {
        ready(key, own->doc); // no change when they are the ones shown
        co_return;
    }
    // Plain lyrics of the song's own that changed, or own lyrics that went away: the whole order
    // decides again. Synced ones from the cache or LRCLIB stay before plain ones.
    const bool changed
        = own ? shown.kind != LyricsDoc::Kind::Synced && boundLyrics(own->doc) != shown : shown.origin == u"file";
    if (changed)
        run(std::move(track), false);
}

bool LyricsStore::importLrc(const PlayingTrack &track, const QString &text)
{
    Json imports = readMap(ImportsKey);
    imports[toStd(songKey(track))] = toStd(boundLyricsText(text));
    const QString stored = dumpJsonQ(imports);
    if (imports.size() > jsonlimits::store.maxKeys || stored.toUtf8().size() > m_importsBudget)
        return false;
    if (m_storage)
        m_storage->set(QString::fromUtf8(ImportsKey), stored);
    run(track, false);
    return true;
}

LyricsStore::ImportOutcome LyricsStore::importFile(const PlayingTrack &track, QByteArrayView bytes)
{
    if (bytes.size() > lrcImportLimit)
        return ImportOutcome::TooLarge;
    const std::optional<DecodedLrc> decoded = decodeLrcBytes(bytes);
    if (!decoded)
        return ImportOutcome::UnknownEncoding;
    if (!looksLikeLrc(decoded->text))
        return ImportOutcome::NotLrc;
    return importLrc(track, decoded->text) ? ImportOutcome::Done : ImportOutcome::StoreFull;
}

void LyricsStore::clearImport(const PlayingTrack &track)
{
    Json imports = readMap(ImportsKey);
    imports.erase(toStd(songKey(track)));
    writeMap(ImportsKey, imports);
    run(track, false);
}

QCoro::Task<> LyricsStore::run(PlayingTrack track, bool bypassCache)
{
    const quint64 number = ++m_loads;
    const QString key = songKey(track);
    m_loadedUrl = track.url;
    const std::string k = toStd(key);

    State loading = m_state;
    loading.song = key;
    loading.status = u"loading"_s;
    loading.result.reset();
    loading.timed.reset();
    loading.plain.reset();
    replace(loading);

    const Json imports = readMap(ImportsKey);
    if (const auto it = imports.find(k); it != imports.end() && it->is_string()) {
        ready(key, LyricsDoc::synced(fromStd(it->get<std::string>()), u"import"_s));
        co_return;
    }
    if (track.source == u"demo") {
        ready(key, LyricsDoc::synced(demoSongLrc(), u"demo"_s));
        co_return;
    }
    // The song's own lyrics come before the cache and are read again on every play: a .lrc saved
    // beside the file shows the next time the song starts. Files are read on a worker.
    QPointer<LyricsStore> self(this);
    std::optional<LyricsDoc> ownPlain;
    {
        OwnLyricsQuery query { track.url, track.artist, track.title, track.lyrics, QDir::homePath() };
        std::optional<OwnLyrics> own;
        if (localPathOfUrl(query.url).isEmpty() && !QFileInfo(QDir(query.home).filePath(u".lyrics"_s)).isDir()) {
            query.home.clear(); // nothing on disk to read: the player's text alone, at once
            own = readOwnLyrics(query);
        } else {
            own = co_await QtConcurrent::run(readOwnLyrics, std::move(query));
            if (!self || number != m_loads)
                co_return;
        }
        if (own && own->doc.kind == LyricsDoc::Kind::Synced) {
            ready(key, own->doc);
            co_return;
        }
        if (own)
            ownPlain = std::move(own->doc);
    }
    // Plain lyrics of the song's own yield only to synced ones from the service.
    auto preferred = [&ownPlain](const LyricsDoc &doc) {
        return doc.kind == LyricsDoc::Kind::Synced || !ownPlain ? doc : *ownPlain;
    };

    if (!bypassCache) {
        const Json cache = readMap(CacheKey);
        if (const auto it = cache.find(k); it != cache.end() && it->is_object() && it->contains("r")) {
            if (auto doc = LyricsDoc::fromJson((*it)["r"])) {
                ready(key, preferred(*doc));
                co_return;
            }
        }
    }

    SongQuery query { track.title, track.artist, track.album, track.duration };
    const LrclibResult answer = co_await m_lookup(std::move(query));
    // A later load has started (another song, a retry): this answer is stale.
    if (!self || number != m_loads)
        co_return;
    if (!answer.ok) {
        if (ownPlain) {
            ready(key, *ownPlain);
            co_return;
        }
        State failed = m_state;
        failed.status = u"error"_s;
        replace(failed);
        co_return;
    }
    const LyricsDoc doc = boundLyrics(answer.doc);
    writeCache(key, doc);
    ready(key, preferred(doc));
}

void LyricsStore::ready(const QString &song, const LyricsDoc &given)
{
    // Every source passes here: an import, the demo, the cache or an answer.
    const LyricsDoc doc = boundLyrics(given);
    const PreparedLyrics prepared = prepareLyrics(doc);
    State next = m_state;
    next.song = song;
    next.status = u"ready"_s;
    next.result = doc;
    next.timed = prepared.timed;
    next.plain = prepared.plain;
    next.detected = prepared.detected;
    const QString chosen = m_settings ? m_settings->langOverrideFor(song) : QString();
    next.lang = chosen.isEmpty() ? prepared.detected : chosen;
    replace(next);
}

void LyricsStore::writeCache(const QString &song, const LyricsDoc &doc)
{
    Json cache = readMap(CacheKey);
    Json entry = Json::object();
    entry["r"] = doc.toJson();
    entry["at"] = m_clock();
    cache[toStd(song)] = std::move(entry);
    trimCache(cache);
    writeMap(CacheKey, cache);
}

void LyricsStore::trimCache(Json &cache)
{
    // The entries written longest ago go first (reading an entry does not refresh it), until
    // both the count and the stored size are within bounds. One sort, one rebuild: linear in
    // the entries apart from the sort, however many a damaged map holds.
    struct Entry {
        double at;
        size_t index;
        size_t bytes;
    };
    std::vector<Entry> entries;
    entries.reserve(cache.size());
    size_t total = 0;
    size_t index = 0;
    for (auto it = cache.begin(); it != cache.end(); ++it, ++index) {
        double at = 0;
        if (it->is_object())
            if (const auto a = it->find("at"); a != it->end() && a->is_number())
                at = a->get<double>();
        const size_t bytes = it.key().size() + dumpJson(*it).size() + 6;
        entries.push_back({ std::isfinite(at) ? at : 0.0, index, bytes });
        total += bytes;
    }
    if (entries.size() <= size_t(CacheBound) && total <= size_t(CacheMaxBytes))
        return;
    std::vector<Entry> byAge = entries;
    std::stable_sort(byAge.begin(), byAge.end(), [](const Entry &a, const Entry &b) { return a.at < b.at; });
    std::vector<bool> drop(entries.size(), false);
    size_t kept = entries.size();
    for (const Entry &e : byAge) {
        if (kept <= size_t(CacheBound) && total <= size_t(CacheMaxBytes))
            break;
        drop[e.index] = true;
        total -= e.bytes;
        --kept;
    }
    Json trimmed = Json::object();
    index = 0;
    for (auto &[k, v] : cache.get_ref<Json::object_t &>()) {
        if (!drop[index++])
            appendMember(trimmed, k, std::move(v));
    }
    cache = std::move(trimmed);
}

void LyricsStore::applyOverride()
{
    if (m_state.song.isNull())
        return;
    const QString chosen = m_settings ? m_settings->langOverrideFor(m_state.song) : QString();
    const QString lang = chosen.isEmpty() ? m_state.detected : chosen;
    if (lang == m_state.lang)
        return;
    State next = m_state;
    next.lang = lang;
    replace(next);
}

void LyricsStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace vell
