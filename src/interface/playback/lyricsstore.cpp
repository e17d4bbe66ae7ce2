// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/playback/lyricsstore.h"

#include "interface/lyrics/demosong.h"
#include "interface/lyrics/preparedlyrics.h"
#include "interface/playback/playbackclock.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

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
    Json map = parseJson(*text);
    return map.is_object() ? map : Json::object();
}

void LyricsStore::writeMap(const char *key, const Json &map)
{
    if (m_storage)
        m_storage->set(QString::fromUtf8(key), dumpJsonQ(map));
}

void LyricsStore::load(const PlayingTrack &track)
{
    const QString key = songKey(track);
    if (m_state.song == key && m_state.status != u"error" && m_state.status != u"idle")
        return;
    run(track, false);
}

void LyricsStore::retry(const PlayingTrack &track)
{
    run(track, true);
}

void LyricsStore::importLrc(const PlayingTrack &track, const QString &text)
{
    Json imports = readMap(ImportsKey);
    imports[toStd(songKey(track))] = toStd(text);
    writeMap(ImportsKey, imports);
    run(track, false);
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
    if (!bypassCache) {
        const Json cache = readMap(CacheKey);
        if (const auto it = cache.find(k); it != cache.end() && it->is_object() && it->contains("r")) {
            if (auto doc = LyricsDoc::fromJson((*it)["r"])) {
                ready(key, *doc);
                co_return;
            }
        }
    }

    QPointer<LyricsStore> self(this);
    SongQuery query { track.title, track.artist, track.album, track.duration };
    const LrclibResult answer = co_await m_lookup(std::move(query));
    // A later load has started (another song, a retry): this answer is stale.
    if (!self || number != m_loads)
        co_return;
    if (!answer.ok) {
        State failed = m_state;
        failed.status = u"error"_s;
        replace(failed);
        co_return;
    }
    writeCache(key, answer.doc);
    ready(key, answer.doc);
}

void LyricsStore::ready(const QString &song, const LyricsDoc &doc)
{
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
    while (cache.size() > size_t(CacheBound)) {
        // The entry written longest ago goes first; reading an entry does not refresh it.
        auto oldest = cache.end();
        double oldestAt = 0;
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            const double at = it->is_object() && (*it)["at"].is_number() ? (*it)["at"].get<double>() : 0.0;
            if (oldest == cache.end() || at < oldestAt) {
                oldest = it;
                oldestAt = at;
            }
        }
        cache.erase(oldest);
    }
    writeMap(CacheKey, cache);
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
