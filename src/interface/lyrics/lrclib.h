// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"
#include "core/json.h"
#include "interface/lyrics/lyricsdoc.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace vell {

class Bridge;

// The song as the player reported it; album may be empty, duration 0 when unknown.
struct SongQuery {
    QString title;
    QString artist;
    QString album;
    double duration = 0;
};

// The fields of one LRCLIB record that the lookup reads. Empty lyric strings count as absent.
struct LrclibRecord {
    static constexpr qint64 MaxId = (qint64(1) << 53) - 1;
    static constexpr double MaxDuration = 24 * 3600;

    std::optional<qint64> id;
    QString trackName;
    std::optional<double> duration;
    bool instrumental = false;
    QString plainLyrics;
    QString syncedLyrics;

    bool hasSynced() const { return !syncedLyrics.isEmpty(); }
    bool hasPlain() const { return !plainLyrics.isEmpty(); }

    // Anything that is not a JSON object gives nullopt; unknown keys are ignored.
    static std::optional<LrclibRecord> fromJson(const Json &json);
};

// A lookup's outcome: a document (kind "none" when nothing suitable exists) or an error text.
struct LrclibResult {
    LyricsDoc doc;
    QString error;
    bool ok = true;

    static LrclibResult success(LyricsDoc doc) { return { std::move(doc), {}, true }; }
    static LrclibResult failure(QString text) { return { LyricsDoc::none(), std::move(text), false }; }
    explicit operator bool() const { return ok; }
};

// Title without feature credits, remaster and version notes ("Song (feat. X)" → "Song").
QString cleanTitle(const QString &text);
// The first credited artist ("A, B & C" → "A").
QString primaryArtist(const QString &text);
// Lower case, NFKC, without white space and punctuation: the form titles are compared in.
QString matchKey(const QString &text);

// The record to take for `song`, or nullopt. Synced lyrics weigh most, then a close title,
// then a close duration; records more than 3 s off the song's duration are dropped.
std::optional<LrclibRecord> bestCandidate(const QList<LrclibRecord> &records, const SongQuery &song);
double candidateScore(const LrclibRecord &record, const SongQuery &song);

LyricsDoc recordToDoc(const std::optional<LrclibRecord> &record);

// "/get" first, then two searches; see findLyrics.
class LrclibClient
{
public:
    // Each request's total deadline, first byte to last: long enough for a slow service, short
    // enough that the lyrics store never stays "loading": at most three requests, so 30 s.
    static constexpr int DefaultTimeoutMs = 10000;
    // Real answers are kilobytes (a search lists at most a few dozen records).
    static constexpr qint64 MaxAnswerBytes = 4 << 20;

    LrclibClient(Bridge *bridge, const Deployment &deployment, int timeoutMs = DefaultTimeoutMs);

    // "MabbleVell/0.1.0 (<product site>)".
    static QByteArray clientHeader(const QString &productSite);
    // Query values in the given order, form-encoded (space as "+").
    static QByteArray formEncode(const QList<std::pair<QString, QString>> &items);
    // The duration as LRCLIB wants it: whole seconds, halves up.
    static qint64 roundedSeconds(double seconds);

    QUrl root() const { return m_root; }
    int timeoutMs() const { return m_timeoutMs; }

    // Runs to the end even if this client is destroyed meanwhile; only the bridge must stay
    // alive (a destroyed bridge fails the lookup).
    QCoro::Task<LrclibResult> findLyrics(SongQuery song) const;

private:
    QPointer<Bridge> m_bridge;
    QUrl m_root;
    QByteArray m_clientHeader;
    int m_timeoutMs;
};

} // namespace vell
