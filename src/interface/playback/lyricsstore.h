// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include "interface/lyrics/lrclib.h"
#include "interface/lyrics/lyricsdoc.h"
#include "interface/lyrics/timedline.h"
#include "interface/playback/nowplaying.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace vell {

class KeyValueStore;
class SettingsStore;

// Lyrics for the song that plays: the user's import, the demo text, the song's own lyrics (beside
// its file, in ~/.lyrics, in its tags, from the player), the local cache or LRCLIB, in that order.
// Synced lyrics of the song's own end the search; plain ones are kept while the cache and LRCLIB
// are asked for synced ones. Only the latest load may write the state or the cache.
class LyricsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int CacheBound = 150;
    // The cache's stored size: room for 150 songs of the largest lyrics many times over.
    static constexpr qint64 CacheMaxBytes = 16 << 20;
    static constexpr auto CacheKey = "vell.lyrics.v1";
    static constexpr auto ImportsKey = "vell.imports.v1";

    struct State {
        QString song; // null: none
        QString status = QStringLiteral("idle"); // "idle", "loading", "ready", "error"
        std::optional<LyricsDoc> result;
        std::optional<QList<TimedLine>> timed;
        std::optional<QStringList> plain;
        QString detected = QStringLiteral("ja");
        QString lang = QStringLiteral("ja");
        bool operator==(const State &) const = default;
    };

    using Lookup = std::function<QCoro::Task<LrclibResult>(SongQuery)>;
    using Clock = std::function<qint64()>; // wall-clock ms, for the cache's write times

    // `settings` may be null (no language overrides). `lookup` asks LRCLIB.
    LyricsStore(KeyValueStore *storage, SettingsStore *settings, Lookup lookup, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void load(const PlayingTrack &track);
    void retry(const PlayingTrack &track);
    // The song started again from its beginning: its own lyrics are read again, and what they
    // change is shown (a .lrc saved beside the file meanwhile) without passing through "loading".
    void recheckOwn(const PlayingTrack &track);
    // False, with nothing stored, when the imports would outgrow what the store reads back:
    // a map it cannot read counts as empty, and the next import would write over all of it.
    bool importLrc(const PlayingTrack &track, const QString &text);
    void setImportsBudget(qsizetype bytes) { m_importsBudget = bytes; }

    // The bytes of a file the user picked: refused unless small enough, readable in a known
    // encoding and LRC; otherwise stored (as decoded text) and loaded.
    enum class ImportOutcome { Done, TooLarge, UnknownEncoding, NotLrc, StoreFull };
    ImportOutcome importFile(const PlayingTrack &track, QByteArrayView bytes);
    void clearImport(const PlayingTrack &track);

    // The two persisted maps, read afresh; unreadable storage gives an empty object.
    Json readMap(const char *key) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(PlayingTrack track, bool bypassCache);
    QCoro::Task<> recheck(PlayingTrack track);
    void ready(const QString &song, const LyricsDoc &doc);
    void writeCache(const QString &song, const LyricsDoc &doc);
    static void trimCache(Json &cache);
    void writeMap(const char *key, const Json &map);
    void applyOverride();
    void replace(State next);

    KeyValueStore *m_storage;
    SettingsStore *m_settings;
    Lookup m_lookup;
    Clock m_clock;
    qsizetype m_importsBudget = qsizetype(jsonlimits::store.maxBytes);
    State m_state;
    quint64 m_loads = 0;
    QString m_loadedUrl; // the file of the latest load
};

} // namespace vell
