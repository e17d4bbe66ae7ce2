// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakelrclib.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vell::fakes {

using namespace Qt::StringLiterals;

namespace {

// Each character lower-cased and, for the alphabets with accents, reduced to its base letter;
// one character in, one out. Kana voicing marks and Hangul stay as they are.
char32_t foldCharacter(char32_t c)
{
    // Characters beyond the Basic Multilingual Plane return untouched here; normalise still runs
    // toLower over the finished string.
    if (c > 0xFFFF)
        return c;
    const QChar::Script script = QChar::script(c);
    // Canonical decomposition puts the base letter first, so É becomes E plus an accent and only
    // the E is kept. The script test is needed because the same step would turn が into か and break
    // Hangul syllables into their parts.
    if (script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic) {
        const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
        if (!decomposed.isEmpty())
            c = decomposed.at(0).unicode();
    }
    return QChar::toLower(c);
}

// The ASCII apostrophe is not in the set, because normalise deletes it instead of leaving a space.
bool isReplacedBySpace(char32_t c)
{
    static const QString set = u"`~!@#$%^&*()_|+-=?;:\",.<>{}[]\\/"_s;
    // The range test has to come before the narrowing to char16_t: U+10021 would otherwise be cut
    // to U+0021 and taken for an exclamation mark.
    return c < 0x80 && set.contains(QChar(char16_t(c)));
}

// Absent, null, non-string and empty values all give nullopt, so add can read a set optional as
// text that was really sent.
std::optional<QString> lyricField(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

// Rust's float syntax, near enough: no surrounding blanks, an optional sign.
std::optional<double> parseFloat(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over by hand.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Parsing must reach the end of the text: "233s" stops at the s and yields nullopt. An empty
    // text or a lone plus leaves nothing to parse.
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

// Looks for whole words in sequence: [long, road] is found in [the, long, road] at i = 1, but
// [the, road] is not. An empty phrase matches, which is how search ignores a filter that was left
// out.
bool containsPhrase(const QStringList &haystack, const QStringList &phrase)
{
    if (phrase.isEmpty())
        return true;
    // A phrase longer than the haystack fails the bound at i = 0, so std::equal never reads past
    // the end.
    for (qsizetype i = 0; i + phrase.size() <= haystack.size(); ++i)
        if (std::equal(phrase.begin(), phrase.end(), haystack.begin() + i))
            return true;
    return false;
}

QString plainFromSynced(const QString &lrc)
{
    // Matches one or more bracketed tags at the start of a line and at most one blank after them:
    // "[00:12.00][01:02.00] Hello" becomes "Hello".
    static const QRegularExpression tags(u"^(?:\\s*\\[[^\\]]*\\])+\\s?"_s);
    QStringList lines;
    for (QString line : lrc.split(u'\n')) {
        // A line holding nothing but a tag stays as an empty line, so the line count matches the
        // synced text.
        line.remove(tags);
        lines << line;
    }
    return lines.join(u'\n');
}

} // namespace

// Folds each character, turns ASCII punctuation into blanks, drops apostrophes and collapses the
// blanks: "Don't Stop (Live)" becomes "dont stop live". Stored names and request parameters both
// pass through here, so a change affects both sides of a comparison.
QString FakeLrclib::normalise(const QString &name)
{
    QString out;
    for (char32_t c : name.toUcs4()) {
        c = foldCharacter(c);
        if (isReplacedBySpace(c))
            c = U' ';
        // Dropped rather than blanked, so that "don't", its curly-quoted form and "dont" compare
        // equal and stay one word in tokens.
        if (c == U'\'' || c == U'\u2019')
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    // simplified must run last, since the replacements above leave double and trailing blanks. A
    // name made only of replaced punctuation, such as "!!!", ends up empty.
    return out.toLower().simplified();
}

// Expects normalised text but splits at anything that is not a letter or digit, so punctuation
// outside ASCII, which normalise keeps, separates words too: "a—b" gives [a, b].
QStringList FakeLrclib::tokens(const QString &normalised)
{
    QStringList list;
    QString current;
    for (const char32_t c : normalised.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            current.append(QString::fromUcs4(&c, 1));
        } else if (!current.isEmpty()) {
            list << current;
            current.clear();
        }
    }
    // The last word has no separator after it, so the loop has not stored it yet.
    if (!current.isEmpty())
        list << current;
    return list;
}

FakeLrclib::FakeLrclib(FakeHttpServer &server, QStringList mounts)
    : m_server(server)
    , m_mounts(std::move(mounts))
{
    // The handlers capture this object, so it has to outlive the requests the server passes to
    // them.
    for (const QString &mount : std::as_const(m_mounts)) {
        auto get = [this](const FakeRequest &r) { return this->get(r); };
        m_server.route("GET", mount + u"/get"_s, get);
        m_server.route("GET", mount + u"/get-cached"_s, get);
        // The mount is captured by value because getById needs its length to cut the id out of the
        // path.
        m_server.routePrefix(
            "GET", mount + u"/get/"_s, [this, mount](const FakeRequest &r) { return getById(r, mount); });
        m_server.route("GET", mount + u"/search"_s, [this](const FakeRequest &r) { return search(r); });
    }
}

QUrl FakeLrclib::root() const
{
    // value(0) gives an empty string for an empty mount list, which leaves the bare origin.
    return QUrl(m_server.origin().toString() + m_mounts.value(0));
}

QString FakeLrclib::path(const QString &endpoint) const
{
    return m_mounts.value(0) + endpoint;
}

// Stores the names as sent together with their normalised forms and words, so lookups need not
// normalise the records again. An id given twice is stored twice.
qint64 FakeLrclib::add(const Json &json)
{
    Record r;
    if (const auto it = json.find("id"); it != json.end() && it->is_number_integer())
        r.id = it->get<qint64>();
    else
        r.id = m_nextId;
    // The counter only moves up: after id 10 the next is 11, and adding id 3 later leaves it at
    // 11.
    m_nextId = std::max(m_nextId, r.id + 1);
    r.trackName = stringAt(json, "trackName", stringAt(json, "name"));
    r.artistName = stringAt(json, "artistName");
    r.albumName = stringAt(json, "albumName");
    if (const auto it = json.find("duration"); it != json.end() && it->is_number())
        r.duration = it->get<double>();
    // The service's publishing rules: instrumental tracks carry no lyrics, plain text is made
    // from synced text when only that was sent, and empty texts are stored as absent.
    const std::optional<QString> synced = lyricField(json, "syncedLyrics");
    const std::optional<QString> plain = lyricField(json, "plainLyrics");
    static const QRegularExpression instrumentalTag(
        u"\\[au:\\s?instrumental\\]"_s, QRegularExpression::CaseInsensitiveOption);
    // Either the flag or an "[au: instrumental]" tag in the synced text is enough. The contains
    // test comes first because indexing a const object needs the key to exist.
    r.instrumental
        = (json.contains("instrumental") && json["instrumental"].is_boolean() && json["instrumental"].get<bool>())
        || (synced && synced->contains(instrumentalTag));
    if (!r.instrumental) {
        r.syncedLyrics = synced.value_or(QString());
        // Plain text that was sent wins over text derived from the synced lines.
        r.plainLyrics = plain ? *plain : (synced ? plainFromSynced(*synced) : QString());
    }
    r.nTrack = normalise(r.trackName);
    r.nArtist = normalise(r.artistName);
    r.nAlbum = normalise(r.albumName);
    r.tTrack = tokens(r.nTrack);
    r.tArtist = tokens(r.nArtist);
    r.tAlbum = tokens(r.nAlbum);
    m_records.append(std::move(r));
    // The id is read from the stored record because r has been moved from.
    return m_records.last().id;
}

bool FakeLrclib::addAll(const Json &records)
{
    // The whole array is checked before the first add, which keeps a bad element from leaving half
    // the records behind. An empty array counts as success.
    if (!records.is_array()
        || !std::all_of(records.begin(), records.end(), [](const Json &r) { return r.is_object(); }))
        return false;
    for (const Json &record : records)
        add(record);
    return true;
}

Json FakeLrclib::recordJson(const Record &r) const
{
    auto textOrNull = [](const QString &text) { return text.isEmpty() ? Json(nullptr) : Json(toStd(text)); };
    Json j = Json::object();
    j["id"] = r.id;
    j["name"] = toStd(r.trackName);
    j["trackName"] = toStd(r.trackName);
    j["artistName"] = toStd(r.artistName);
    j["albumName"] = toStd(r.albumName);
    if (!r.duration)
        j["duration"] = nullptr;
    else if (quirks.integerDurations && std::floor(*r.duration) == *r.duration)
        j["duration"] = qint64(*r.duration);
    else
        j["duration"] = *r.duration;
    j["instrumental"] = r.instrumental;
    j["plainLyrics"] = textOrNull(r.plainLyrics);
    j["syncedLyrics"] = textOrNull(r.syncedLyrics);
    if (quirks.lyricsfileKey)
        j["lyricsfile"] = r.syncedLyrics.isEmpty() ? Json(nullptr) : Json("version: '1.0'\nlines: []\n");
    return j;
}

// Picks name and default text by status; a status without its own branch gets the generic pair. A
// non-empty message replaces the default text for any status.
FakeResponse FakeLrclib::error(int status, const QString &message) const
{
    QString name = u"UnknownError"_s;
    QString text = u"Something bad happened when processing your request"_s;
    if (status == 400) {
        name = u"ValidationError"_s;
        text = message;
    } else if (status == 404) {
        name = u"TrackNotFound"_s;
        text = u"Failed to find specified track"_s;
    } else if (status == 503) {
        name = u"ServerOverloaded"_s;
        text = u"The server is busy, please retry in a moment"_s;
    }
    if (!message.isEmpty())
        text = message;
    Json body = Json::object();
    if (quirks.documentedErrors) {
        body["code"] = status;
        body["name"] = toStd(name);
        body["message"] = toStd(text);
    } else {
        body["message"] = toStd(text);
        body["name"] = toStd(name);
        body["statusCode"] = status;
    }
    FakeResponse response = FakeResponse::json(body, status);
    if (status == 503)
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    return response;
}

// Checks run in stages and the first failing stage answers: an unreadable duration, then missing
// names, both as plain text, then bad values as one JSON error. A bad duration without a track
// name therefore reports the float.
FakeResponse FakeLrclib::get(const FakeRequest &request) const
{
    const auto deserializeError = [](const QString &detail) {
        return FakeResponse::text(QString(u"Failed to deserialize query string: "_s + detail).toUtf8(), 400);
    };
    std::optional<double> duration;
    for (const auto &[key, value] : request.params) {
        if (key != u"duration")
            continue;
        if (value.isEmpty())
            return deserializeError(u"cannot parse float from empty string"_s);
        duration = parseFloat(value);
        if (!duration)
            return deserializeError(u"invalid float literal"_s);
        // Only the first duration parameter counts; later ones are not even parsed.
        break;
    }
    const std::optional<QString> track = request.param(u"track_name");
    const std::optional<QString> artist = request.param(u"artist_name");
    if (!track)
        return deserializeError(u"missing field `track_name`"_s);
    if (!artist)
        return deserializeError(u"missing field `artist_name`"_s);

    QStringList problems;
    if (track->isEmpty())
        problems << u"track_name: cannot be empty"_s;
    if (artist->isEmpty())
        problems << u"artist_name: cannot be empty"_s;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (duration && !(*duration >= 1 && *duration <= 3600))
        problems << u"duration: must be between 1 and 3600"_s;
    if (!problems.isEmpty())
        return error(400, problems.join(u'\n'));

    const QString nTrack = normalise(*track);
    const QString nArtist = normalise(*artist);
    const QString nAlbum = normalise(request.param(u"album_name").value_or(QString()));
    const Record *best = nullptr;
    if (!nTrack.isEmpty() && !nArtist.isEmpty()) {
        for (const Record &r : m_records) {
            // An album that is absent, empty or only punctuation puts no condition on the record.
            if (r.nTrack != nTrack || r.nArtist != nArtist || (!nAlbum.isEmpty() && r.nAlbum != nAlbum))
                continue;
            // Both ends are inclusive: a request for 233 accepts 231 to 235. A record without a
            // duration cannot match once the request names one.
            if (duration && (!r.duration || *r.duration < *duration - 2 || *r.duration > *duration + 2))
                continue;
            if (!best || r.id < best->id)
                best = &r;
        }
    }
    if (!best)
        return error(404);
    return FakeResponse::json(recordJson(*best));
}

FakeResponse FakeLrclib::getById(const FakeRequest &request, const QString &mount) const
{
    // For "/api/get/42" under the mount "/api", 4 + 5 characters are cut and "42" remains.
    const QString id = request.path.mid(mount.size() + 5); // after "/get/"
    // An empty id or a further path segment gets a 404 without a body, unlike the JSON 404 for an
    // id that is well formed but unknown.
    if (id.isEmpty() || id.contains(u'/'))
        return FakeResponse::empty(404);
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (!ok)
        return FakeResponse::text(u"Invalid URL: Cannot parse `%1` to a `i64`"_s.arg(id).toUtf8(), 400);
    for (const Record &r : m_records)
        if (r.id == value)
            return FakeResponse::json(recordJson(r));
    return error(404);
}

// A query in q takes precedence over the separate fields. Without q, track_name is required: an
// artist or album alone leaves the hit list empty and returns an empty array, not an error.
FakeResponse FakeLrclib::search(const FakeRequest &request) const
{
    const QStringList q = tokens(normalise(request.param(u"q").value_or(QString())));
    const QStringList track = tokens(normalise(request.param(u"track_name").value_or(QString())));
    const QStringList artist = tokens(normalise(request.param(u"artist_name").value_or(QString())));
    const QStringList album = tokens(normalise(request.param(u"album_name").value_or(QString())));

    // Best first: more query words in the title, then the shorter title, then the lower id.
    struct Hit {
        qsizetype inTitle;
        qsizetype titleLength;
        const Record *record;
    };
    QList<Hit> hits;
    for (const Record &r : m_records) {
        if (!q.isEmpty()) {
            // Each query word must equal a whole word of the title, artist or album, in any order
            // and spread over the three fields.
            const bool all = std::all_of(q.begin(), q.end(), [&](const QString &t) {
                return r.tTrack.contains(t) || r.tArtist.contains(t) || r.tAlbum.contains(t);
            });
            if (!all)
                continue;
            const auto inTitle
                = std::count_if(q.begin(), q.end(), [&](const QString &t) { return r.tTrack.contains(t); });
            hits.append({ inTitle, r.tTrack.size(), &r });
        } else if (!track.isEmpty()) {
            if (!containsPhrase(r.tTrack, track) || !containsPhrase(r.tArtist, artist)
                || !containsPhrase(r.tAlbum, album))
                continue;
            // The first sort key is the same for every hit of a field search, so title length and
            // id decide the order.
            hits.append({ track.size(), r.tTrack.size(), &r });
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        if (a.inTitle != b.inTitle)
            return a.inTitle > b.inTitle;
        if (a.titleLength != b.titleLength)
            return a.titleLength < b.titleLength;
        return a.record->id < b.record->id;
    });
    Json list = Json::array();
    // The cut to 20 comes after sorting, so it drops the worst hits rather than the last added.
    for (qsizetype i = 0; i < hits.size() && i < 20; ++i)
        list.push_back(recordJson(*hits[i].record));
    return FakeResponse::json(list);
}

} // namespace vell::fakes
