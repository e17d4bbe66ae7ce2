// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lrclib.h"

#include "interface/bridge/bridge.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

constexpr auto Options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A bracketed note holding a marker anywhere inside it; the markers also match inside longer
// words ("Remix", "Edition"), and the bracket kinds need not pair up.
const QRegularExpression &bracketNote()
{
    static const QRegularExpression re(u"\\s*[(\\[（【][^)\\]）】]*"
                                       u"(?:feat|ft|with|remaster|live|version|ver\\.|mix|edit|mono|stereo|"
                                       u"instrumental|bonus)"
                                       u"[^)\\]）】]*[)\\]）】]"_s,
        Options);
    return re;
}

// " - 2011 Remaster" and the like, from the leftmost such dash to the end.
const QRegularExpression &dashNote()
{
    static const QRegularExpression re(u"\\s+-\\s+.*(?:remaster|live|version|mix|edit|mono|stereo).*$"_s,
        Options | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &artistSeparator()
{
    static const QRegularExpression re(u"\\s*[,&、;/]\\s*|\\s+(?:feat\\.?|ft\\.?|x)\\s+"_s, Options);
    return re;
}

} // namespace

QString cleanTitle(const QString &text)
{
    QString title = text;
    title.remove(bracketNote());
    const QRegularExpressionMatch tail = dashNote().match(title);
    if (tail.hasMatch())
        title.truncate(tail.capturedStart());
    return title.trimmed();
}

QString primaryArtist(const QString &text)
{
    const QRegularExpressionMatch separator = artistSeparator().match(text);
    if (separator.hasMatch()) {
        const QString first = text.left(separator.capturedStart()).trimmed();
        if (!first.isEmpty())
            return first;
    }
    return text.trimmed();
}

QString matchKey(const QString &text)
{
    const QString folded = text.toLower().normalized(QString::NormalizationForm_KC);
    QString key;
    key.reserve(folded.size());
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isSpace(c) || QChar::isPunct(c))
            continue;
        key.append(QString::fromUcs4(&c, 1));
    }
    return key;
}

std::optional<LrclibRecord> LrclibRecord::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    LrclibRecord record;
    // Ids are whole numbers that a double still holds exactly; anything else counts as absent.
    record.id = integerAt(json, "id", 0, LrclibRecord::MaxId);
    record.trackName = stringAt(json, "trackName");
    if (const auto it = json.find("duration"); it != json.end() && it->is_number()) {
        const double seconds = it->get<double>();
        if (std::isfinite(seconds) && seconds >= 0 && seconds <= LrclibRecord::MaxDuration)
            record.duration = seconds;
    }
    if (const auto it = json.find("instrumental"); it != json.end() && it->is_boolean())
        record.instrumental = it->get<bool>();
    record.plainLyrics = stringAt(json, "plainLyrics");
    record.syncedLyrics = stringAt(json, "syncedLyrics");
    return record;
}

double candidateScore(const LrclibRecord &record, const SongQuery &song)
{
    double score = 0;
    if (record.hasSynced())
        score += 100;
    else if (record.instrumental)
        score += 40;
    else if (record.hasPlain())
        score += 20;
    const QString wanted = matchKey(cleanTitle(song.title));
    const QString offered = matchKey(cleanTitle(record.trackName));
    if (offered == wanted)
        score += 30;
    else if (offered.contains(wanted) || wanted.contains(offered))
        score += 10;
    if (song.duration != 0 && record.duration)
        score -= 5 * std::abs(*record.duration - song.duration);
    return score;
}

std::optional<LrclibRecord> bestCandidate(const QList<LrclibRecord> &records, const SongQuery &song)
{
    QList<std::pair<double, const LrclibRecord *>> scored;
    for (const LrclibRecord &record : records) {
        if (song.duration != 0 && (!record.duration || std::abs(*record.duration - song.duration) > 3))
            continue;
        scored.append({ candidateScore(record, song), &record });
    }
    if (scored.isEmpty())
        return std::nullopt;
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return *scored.first().second;
}

LyricsDoc recordToDoc(const std::optional<LrclibRecord> &record)
{
    if (!record)
        return LyricsDoc::none();
    if (record->hasSynced())
        return LyricsDoc::synced(record->syncedLyrics, u"lrclib"_s, record->id);
    if (record->instrumental)
        return LyricsDoc::instrumental();
    if (record->hasPlain()) {
        LyricsDoc doc = LyricsDoc::plain(record->plainLyrics, 0);
        doc.ref = record->id;
        return doc;
    }
    return LyricsDoc::none();
}

LrclibClient::LrclibClient(Bridge *bridge, const Deployment &deployment, int timeoutMs)
    : m_bridge(bridge)
    , m_root(deployment.lrclibRoot)
    , m_clientHeader(clientHeader(deployment.productSite))
    , m_timeoutMs(timeoutMs)
{ }

QByteArray LrclibClient::clientHeader(const QString &productSite)
{
    return "MabbleVell/0.1.0 (" + productSite.toUtf8() + ")";
}

QByteArray LrclibClient::formEncode(const QList<std::pair<QString, QString>> &items)
{
    auto encode = [](const QString &text, QByteArray &out) {
        static constexpr char hex[] = "0123456789ABCDEF";
        for (const char ch : text.toUtf8()) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
                || c == '.' || c == '_')
                out += char(c);
            else if (c == ' ')
                out += '+';
            else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
    };
    QByteArray out;
    for (const auto &[key, value] : items) {
        if (!out.isEmpty())
            out += '&';
        encode(key, out);
        out += '=';
        encode(value, out);
    }
    return out;
}

qint64 LrclibClient::roundedSeconds(double seconds)
{
    return qint64(std::floor(seconds + 0.5));
}

namespace {

struct Call {
    QPointer<Bridge> bridge;
    QUrl root;
    QByteArray clientHeader;
    int timeoutMs = 0;
};

// One request's outcome: the JSON body, "nothing" (404), or an error that ends the lookup.
struct Answer {
    Json body;
    bool nothing = false;
    QString error;
};

QUrl endpointUrl(const QUrl &root, const QString &endpoint, const QByteArray &query)
{
    QUrl url = root;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + endpoint);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<Answer> request(Call call, QString endpoint, QByteArray query)
{
    Answer answer;
    if (!call.bridge) {
        answer.error = u"LRCLIB: the interface has closed"_s;
        co_return answer;
    }
    FetchRequest req;
    req.url = endpointUrl(call.root, endpoint, query);
    req.headers.append(qMakePair(QByteArray("Lrclib-Client"), call.clientHeader));
    req.timeoutMs = call.timeoutMs;
    req.maxBodyBytes = LrclibClient::MaxAnswerBytes;
    const FetchResponse response = co_await call.bridge->shellFetch(std::move(req));
    if (response.failed()) {
        answer.error = u"LRCLIB: "_s + response.networkError;
    } else if (response.status == 404) {
        answer.nothing = true;
    } else if (!response.ok()) {
        answer.error = u"LRCLIB %1"_s.arg(response.status);
    } else {
        answer.body = parseJson(response.body, jsonlimits::answer);
        if (answer.body.is_discarded())
            answer.error = u"LRCLIB: the answer is not JSON"_s;
    }
    co_return answer;
}

QList<LrclibRecord> recordList(const Answer &answer)
{
    QList<LrclibRecord> records;
    if (answer.nothing || !answer.body.is_array())
        return records;
    for (const Json &item : answer.body)
        if (auto record = LrclibRecord::fromJson(item))
            records.append(std::move(*record));
    return records;
}

QCoro::Task<LrclibResult> lookup(Call call, SongQuery song)
{
    // The exact lookup. LRCLIB answers 400 to an empty name or a duration outside 1..3600 s, which
    // would fail the whole lookup; such songs go straight to the searches.
    const qint64 seconds = LrclibClient::roundedSeconds(song.duration);
    if (!song.album.isEmpty() && song.duration != 0 && !song.title.isEmpty() && !song.artist.isEmpty() && seconds >= 1
        && seconds <= 3600) {
        const QByteArray query
            = LrclibClient::formEncode({ { u"track_name"_s, song.title }, { u"artist_name"_s, song.artist },
                { u"album_name"_s, song.album }, { u"duration"_s, QString::number(seconds) } });
        const Answer exact = co_await request(call, u"/get"_s, query);
        if (!exact.error.isEmpty())
            co_return LrclibResult::failure(exact.error);
        if (!exact.nothing) {
            const std::optional<LrclibRecord> record = LrclibRecord::fromJson(exact.body);
            if (record && (record->hasSynced() || record->instrumental))
                co_return LrclibResult::success(recordToDoc(record));
        }
    }

    const QString title = cleanTitle(song.title);
    const QString artist = primaryArtist(song.artist);

    const QByteArray fieldQuery
        = LrclibClient::formEncode({ { u"track_name"_s, title }, { u"artist_name"_s, artist } });
    const Answer fields = co_await request(call, u"/search"_s, fieldQuery);
    if (!fields.error.isEmpty())
        co_return LrclibResult::failure(fields.error);
    const std::optional<LrclibRecord> a = bestCandidate(recordList(fields), song);
    if (a && a->hasSynced())
        co_return LrclibResult::success(recordToDoc(a));

    const QByteArray freeQuery = LrclibClient::formEncode({ { u"q"_s, title + u' ' + artist } });
    const Answer free = co_await request(call, u"/search"_s, freeQuery);
    if (!free.error.isEmpty())
        co_return LrclibResult::failure(free.error);
    const std::optional<LrclibRecord> b = bestCandidate(recordList(free), song);
    if (b && b->hasSynced())
        co_return LrclibResult::success(recordToDoc(b));
    co_return LrclibResult::success(recordToDoc(a ? a : b));
}

} // namespace

QCoro::Task<LrclibResult> LrclibClient::findLyrics(SongQuery song) const
{
    // The coroutine gets copies, so nothing refers back to this client.
    Call call { m_bridge, m_root, m_clientHeader, m_timeoutMs };
    return lookup(std::move(call), std::move(song));
}

} // namespace vell
