// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/mpris/mprisplayers.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

const QString NamePrefix = u"org.mpris.MediaPlayer2."_s;
const QString ObjectPath = u"/org/mpris/MediaPlayer2"_s;
const QString PlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString RootInterface = u"org.mpris.MediaPlayer2"_s;
const QString NoTrack = u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s;
const QString BusService = u"org.freedesktop.DBus"_s;
const QString BusPath = u"/org/freedesktop/DBus"_s;
// Past these a URL is no path a file system holds, and a text no song's lyrics; both travel in
// every report, so larger ones are left out.
constexpr qsizetype MaxUrlLength = 16 * 1024;
constexpr qsizetype MaxLyricsLength = 256 * 1024;

QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap toMap(const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::MapType)
            return {};
        QVariantMap map;
        arg >> map;
        return map;
    }
    return value.toMap();
}

QString toText(const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList().join(u", "_s);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // An array of strings that was not demarshalled on the way in.
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::ArrayType) {
            QStringList list;
            arg >> list;
            return list.join(u", "_s);
        }
        return {};
    }
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return {};
}

// Microseconds in any numeric D-Bus type → seconds; nothing for other types.
std::optional<double> microsToSeconds(const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const double seconds = value.toDouble() / 1e6;
        if (!std::isfinite(seconds))
            return std::nullopt;
        return seconds;
    }
    default:
        return std::nullopt;
    }
}

int rank(const ProbeOutcome &o)
{
    switch (o.kind) {
    case ProbeOutcome::Kind::Track:
        return o.track.playing ? 0 : 1;
    case ProbeOutcome::Kind::Stopped:
        return 2;
    case ProbeOutcome::Kind::Denied:
        return 3;
    case ProbeOutcome::Kind::Failed:
        return 4;
    case ProbeOutcome::Kind::NotRunning:
        break;
    }
    return 5;
}

bool isObjectPath(const QString &text)
{
    if (!text.startsWith(u'/'))
        return false;
    if (text.size() == 1)
        return true;
    const QStringList parts = text.mid(1).split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            const char16_t u = c.unicode();
            const bool allowed
                = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
            if (!allowed)
                return false;
        }
    }
    return true;
}

bool isGone(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown || error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s;
}

QString errorText(const QDBusMessage &reply)
{
    const QString text = reply.errorMessage().trimmed();
    return text.isEmpty() ? reply.errorName() : text;
}

QDBusMessage propertyGet(const QString &busName, const QString &interface, const QString &property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(busName, ObjectPath, PropertiesInterface, u"Get"_s);
    get << interface << property;
    return get;
}

// The bus name's own part as a stand-in for a player without an Identity: "vlc" for
// org.mpris.MediaPlayer2.vlc, "chromium" for org.mpris.MediaPlayer2.chromium.instance42.
QString nameFromBusName(const QString &busName)
{
    return busName.mid(NamePrefix.size()).section(u'.', 0, 0);
}

} // namespace

QString MprisPlayers::spotifyName()
{
    return NamePrefix + u"spotify"_s;
}

MprisPlayers::MprisPlayers(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{ }

PlayerSource MprisPlayers::sourceOf(const QString &busName)
{
    // Spotify may add an instance suffix when it runs twice.
    const QString spotify = spotifyName();
    if (busName == spotify || busName.startsWith(spotify + u'.'))
        return PlayerSource::Spotify;
    return PlayerSource::Music;
}

QDBusMessage MprisPlayers::busCall(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(BusService, BusPath, BusService, method);
    request.setArguments(arguments);
    // The bus itself answers these; players never stand in between.
    return m_bus.call(request, QDBus::Block, m_timeoutMs);
}

QStringList MprisPlayers::playerNames() const
{
    if (!m_bus.isConnected())
        return {};
    const QDBusMessage reply = busCall(u"ListNames"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QStringList names;
    const QStringList all = reply.arguments().constFirst().toStringList();
    for (const QString &name : all) {
        if (name.startsWith(NamePrefix))
            names << name;
    }
    names.sort();
    return names;
}

QString MprisPlayers::ownerOf(const QString &busName) const
{
    const QDBusMessage reply = busCall(u"GetNameOwner"_s, { busName });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

ProbeOutcome MprisPlayers::fromProperties(PlayerSource source, const QVariantMap &properties)
{
    const QString status = toText(properties.value(u"PlaybackStatus"_s));
    if (status == u"Stopped"_s)
        return ProbeOutcome::stopped();
    const QVariantMap metadata = toMap(properties.value(u"Metadata"_s));
    const QString trackId = toText(metadata.value(u"mpris:trackid"_s)).trimmed();
    const QString title = toText(metadata.value(u"xesam:title"_s)).trimmed();
    // A player without a track.
    if (metadata.isEmpty() || trackId == NoTrack || (trackId.isEmpty() && title.isEmpty()))
        return ProbeOutcome::stopped();

    PlayingTrack track;
    track.source = source;
    track.title = title;
    track.artist = toText(metadata.value(u"xesam:artist"_s)).trimmed();
    track.album = toText(metadata.value(u"xesam:album"_s)).trimmed();
    const double length = microsToSeconds(metadata.value(u"mpris:length"_s)).value_or(0.0);
    track.duration = length > 0 ? length : 0.0;
    const double position = microsToSeconds(properties.value(u"Position"_s)).value_or(0.0);
    track.position = position > 0 ? position : 0.0;
    track.playing = status == u"Playing"_s;
    track.trackId = trackId;
    // Streams and other schemes have no file beside which lyrics could lie.
    const QString url = toText(metadata.value(u"xesam:url"_s)).trimmed();
    if (url.startsWith(u"file://"_s, Qt::CaseInsensitive) && url.size() <= MaxUrlLength)
        track.url = url;
    const QString lyrics = toText(metadata.value(u"xesam:asText"_s));
    if (!lyrics.trimmed().isEmpty() && lyrics.size() <= MaxLyricsLength)
        track.lyrics = lyrics;
    return ProbeOutcome::ofTrack(std::move(track));
}

bool MprisPlayers::waitAll(QList<QDBusPendingCall> &calls) const
{
    // The calls travel together, so a frozen player costs one timeout, not one per player; the
    // wait is cut short when the process ends.
    const QDeadlineTimer deadline(m_timeoutMs + 100);
    for (;;) {
        const bool done
            = std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall &c) { return c.isFinished(); });
        if (done)
            return true;
        if (m_shuttingDown.load() || deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
}

QDBusMessage MprisPlayers::replyOf(const QDBusPendingCall &call)
{
    if (!call.isFinished())
        return QDBusMessage::createError(QDBusError::Timeout, u"no answer"_s);
    return call.reply();
}

std::vector<MprisPlayers::Pick> MprisPlayers::probeNames(const QStringList &names) const
{
    std::vector<Pick> all;
    if (names.isEmpty())
        return all;
    QStringList needIdentity;
    {
        QMutexLocker lock(&m_mutex);
        for (const QString &name : names) {
            if (!m_identities.contains(name))
                needIdentity << name;
        }
    }
    QList<QDBusPendingCall> calls;
    QList<QDBusPendingCall> owners;
    for (const QString &name : names) {
        QDBusMessage getAll = QDBusMessage::createMethodCall(name, ObjectPath, PropertiesInterface, u"GetAll"_s);
        getAll << PlayerInterface;
        calls << m_bus.asyncCall(getAll, m_timeoutMs);
        QDBusMessage owner = QDBusMessage::createMethodCall(BusService, BusPath, BusService, u"GetNameOwner"_s);
        owner << name;
        owners << m_bus.asyncCall(owner, m_timeoutMs);
    }
    QList<QDBusPendingCall> identities;
    for (const QString &name : needIdentity)
        identities << m_bus.asyncCall(propertyGet(name, RootInterface, u"Identity"_s), m_timeoutMs);
    QList<QDBusPendingCall> everything = calls + owners + identities;
    waitAll(everything);

    QList<QVariantMap> properties;
    QList<QDBusPendingCall> positions;
    QList<int> positionOf;
    for (int i = 0; i < names.size(); ++i) {
        const QDBusMessage reply = replyOf(calls.at(i));
        Pick pick { names.at(i), ProbeOutcome::notRunning(), replyOf(owners.at(i)).arguments().value(0).toString() };
        QVariantMap props;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            pick.outcome
                = isGone(QDBusError(reply)) ? ProbeOutcome::notRunning() : ProbeOutcome::failed(errorText(reply));
        } else if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            pick.outcome = ProbeOutcome::failed(u"unexpected reply from %1"_s.arg(names.at(i)));
        } else {
            props = toMap(reply.arguments().constFirst());
            pick.outcome = ProbeOutcome::stopped(); // until read below
            if (!props.contains(u"Position"_s)) {
                // Some players leave the position out of GetAll; it changes without notice, so ask.
                positions << m_bus.asyncCall(propertyGet(names.at(i), PlayerInterface, u"Position"_s), m_timeoutMs);
                positionOf << i;
            }
        }
        properties << props;
        all.push_back(std::move(pick));
    }
    if (!positions.isEmpty()) {
        waitAll(positions);
        for (int k = 0; k < positions.size(); ++k) {
            const QDBusMessage answer = replyOf(positions.at(k));
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                properties[positionOf.at(k)].insert(u"Position"_s, answer.arguments().constFirst());
        }
    }

    QHash<QString, QString> ownerOf;
    for (const Pick &pick : all)
        ownerOf.insert(pick.busName, pick.owner);
    QMutexLocker lock(&m_mutex);
    for (int k = 0; k < needIdentity.size(); ++k) {
        const QString &name = needIdentity.at(k);
        const QDBusMessage answer = replyOf(identities.at(k));
        QString identity;
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            identity = toText(answer.arguments().constFirst()).trimmed();
        else if (answer.type() != QDBusMessage::ErrorMessage
            || answer.errorName() == u"org.freedesktop.DBus.Error.NoReply"_s
            || answer.errorName() == u"org.freedesktop.DBus.Error.Timeout"_s)
            continue; // no answer: ask again next time
        // A player without an Identity goes by its bus name.
        m_identities.insert(name, Named { ownerOf.value(name), identity.isEmpty() ? nameFromBusName(name) : identity });
    }
    // Names that left the bus, or that another process holds now, are asked again.
    for (auto it = m_identities.begin(); it != m_identities.end();) {
        if (!names.contains(it.key()) || it->owner != ownerOf.value(it.key()))
            it = m_identities.erase(it);
        else
            ++it;
    }
    for (int i = 0; i < names.size(); ++i) {
        Pick &pick = all.at(size_t(i));
        if (!pick.outcome.isTrack() && pick.outcome.kind != ProbeOutcome::Kind::Stopped)
            continue;
        if (properties.at(i).isEmpty())
            continue;
        pick.outcome = fromProperties(sourceOf(pick.busName), properties.at(i));
        if (pick.outcome.isTrack())
            pick.outcome.track.player
                = m_identities.value(pick.busName, Named { QString(), nameFromBusName(pick.busName) }).identity;
    }
    return all;
}

ProbeOutcome MprisPlayers::probeName(const QString &busName) const
{
    std::vector<Pick> one = probeNames({ busName });
    return one.empty() ? ProbeOutcome::notRunning() : one.front().outcome;
}

MprisPlayers::Pick MprisPlayers::choose(const std::vector<Pick> &candidates, const QString &followed)
{
    // A playing player first; then the one followed so far while it still has a track, so that
    // pausing it does not switch to another paused player; then by rank. Candidates come sorted
    // by bus name and min_element keeps the first of equals.
    auto rankOf = [&followed](const Pick &p) {
        const int r = rank(p.outcome);
        if (r == 1 && !followed.isEmpty() && p.busName == followed)
            return 0;
        return r == 0 ? -1 : r;
    };
    const auto best = std::min_element(candidates.begin(), candidates.end(),
        [&rankOf](const Pick &a, const Pick &b) { return rankOf(a) < rankOf(b); });
    if (best == candidates.end())
        return { QString(), ProbeOutcome::notRunning(), QString() };
    return *best;
}

MprisPlayers::Pick MprisPlayers::pick(PlayerSource source) const
{
    QStringList names;
    for (const QString &name : playerNames()) {
        if (sourceOf(name) == source)
            names << name;
    }
    return choose(probeNames(names), followedName(source));
}

QString MprisPlayers::followedName(PlayerSource source) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_followed.constFind(int(source));
    return it == m_followed.cend() ? QString() : it->busName;
}

std::vector<SourcedOutcome> MprisPlayers::probe()
{
    std::vector<Pick> music;
    std::vector<Pick> spotify;
    for (Pick &p : probeNames(playerNames()))
        (sourceOf(p.busName) == PlayerSource::Spotify ? spotify : music).push_back(std::move(p));
    std::vector<SourcedOutcome> outcomes;
    for (auto [source, candidates] :
        { std::pair { PlayerSource::Music, &music }, std::pair { PlayerSource::Spotify, &spotify } }) {
        const Pick chosen = choose(*candidates, followedName(source));
        {
            QMutexLocker lock(&m_mutex);
            if (chosen.outcome.isTrack())
                m_followed.insert(int(source), chosen);
            else
                m_followed.remove(int(source));
        }
        outcomes.push_back({ source, chosen.outcome });
    }
    return outcomes;
}

Reply MprisPlayers::call(const QString &busName, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(busName, ObjectPath, PlayerInterface, method);
    request.setArguments(arguments);
    QList<QDBusPendingCall> pending { m_bus.asyncCall(request, m_timeoutMs) };
    waitAll(pending);
    const QDBusMessage reply = replyOf(pending.constFirst());
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // A player that has just gone is like one that is not running: nothing to do.
        if (isGone(QDBusError(reply)))
            return Reply::success();
        return Reply::failure(errorText(reply));
    }
    return Reply::success();
}

MprisPlayers::Pick MprisPlayers::target(PlayerSource source) const
{
    // The player of the last report, while the same process still owns its name: commands go
    // there at once, without asking every player first.
    Pick followed;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_followed.constFind(int(source));
        if (it != m_followed.cend())
            followed = *it;
    }
    if (!followed.busName.isEmpty() && !followed.owner.isEmpty() && ownerOf(followed.busName) == followed.owner)
        return followed;
    return pick(source);
}

Reply MprisPlayers::command(PlayerSource source, PlayerAction action, std::optional<double> position)
{
    if (action == PlayerAction::Seek && !(position && std::isfinite(*position)))
        return Reply::failure(u"seek needs a position"_s);
    const Pick target = this->target(source);
    if (target.busName.isEmpty() || target.outcome.kind == ProbeOutcome::Kind::NotRunning)
        return Reply::success();
    switch (action) {
    case PlayerAction::PlayPause:
        return call(target.busName, u"PlayPause"_s, {});
    case PlayerAction::Next:
        return call(target.busName, u"Next"_s, {});
    case PlayerAction::Previous:
        return call(target.busName, u"Previous"_s, {});
    case PlayerAction::Seek:
        break;
    }
    if (!target.outcome.isTrack())
        return Reply::success(); // nothing loaded, nothing to move
    // Far beyond any song, and safely inside qlonglong.
    const double seconds = std::clamp(*position, 0.0, 1e9);
    const qlonglong micros = qlonglong(std::llround(seconds * 1e6));
    const QString trackId = target.outcome.track.trackId;
    if (isObjectPath(trackId)) {
        // The track the user saw: a player that has moved on since ignores it, as it should.
        QVariantList args { QVariant::fromValue(QDBusObjectPath(trackId)), QVariant::fromValue(micros) };
        return call(target.busName, u"SetPosition"_s, args);
    }
    // A track id that is no object path cannot address SetPosition; move relative to where the
    // player is now.
    QList<QDBusPendingCall> asked { m_bus.asyncCall(
        propertyGet(target.busName, PlayerInterface, u"Position"_s), m_timeoutMs) };
    waitAll(asked);
    const QDBusMessage now = replyOf(asked.constFirst());
    double current = target.outcome.track.position;
    if (now.type() == QDBusMessage::ReplyMessage && !now.arguments().isEmpty())
        current = std::max(0.0, microsToSeconds(now.arguments().constFirst()).value_or(current));
    const qlonglong offset = micros - qlonglong(std::llround(current * 1e6));
    return call(target.busName, u"Seek"_s, { QVariant::fromValue(offset) });
}

void MprisPlayers::shutDown()
{
    m_shuttingDown.store(true);
}

} // namespace vell::backend
