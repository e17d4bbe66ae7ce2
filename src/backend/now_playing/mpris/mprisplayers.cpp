// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/mpris/mprisplayers.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

const QString NamePrefix = u"org.mpris.MediaPlayer2."_s;
const QString ObjectPath = u"/org/mpris/MediaPlayer2"_s;
const QString PlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString NoTrack = u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s;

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

QStringList MprisPlayers::playerNames() const
{
    if (!m_bus.isConnected())
        return {};
    const QDBusMessage request = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"ListNames"_s);
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, m_timeoutMs);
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
    return ProbeOutcome::ofTrack(std::move(track));
}

ProbeOutcome MprisPlayers::probeName(const QString &busName) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(busName, ObjectPath, PropertiesInterface, u"GetAll"_s);
    request << PlayerInterface;
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (isGone(QDBusError(reply)))
            return ProbeOutcome::notRunning();
        return ProbeOutcome::failed(errorText(reply));
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ProbeOutcome::failed(u"unexpected reply from %1"_s.arg(busName));
    QVariantMap properties = toMap(reply.arguments().constFirst());
    if (!properties.contains(u"Position"_s)) {
        // Some players leave the position out of GetAll; it changes without notice, so ask.
        QDBusMessage get = QDBusMessage::createMethodCall(busName, ObjectPath, PropertiesInterface, u"Get"_s);
        get << PlayerInterface << u"Position"_s;
        const QDBusMessage answer = m_bus.call(get, QDBus::Block, m_timeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            properties.insert(u"Position"_s, answer.arguments().constFirst());
    }
    return fromProperties(sourceOf(busName), properties);
}

std::vector<MprisPlayers::Pick> MprisPlayers::probeEvery() const
{
    std::vector<Pick> all;
    const QStringList names = playerNames();
    for (const QString &name : names)
        all.push_back({ name, probeName(name) });
    return all;
}

MprisPlayers::Pick MprisPlayers::choose(const std::vector<Pick> &candidates)
{
    // Candidates come sorted by bus name; min_element keeps the first of equals.
    const auto best = std::min_element(candidates.begin(), candidates.end(),
        [](const Pick &a, const Pick &b) { return rank(a.outcome) < rank(b.outcome); });
    if (best == candidates.end())
        return { QString(), ProbeOutcome::notRunning() };
    return *best;
}

MprisPlayers::Pick MprisPlayers::pick(PlayerSource source) const
{
    std::vector<Pick> candidates;
    for (Pick &p : probeEvery()) {
        if (sourceOf(p.busName) == source)
            candidates.push_back(std::move(p));
    }
    return choose(candidates);
}

std::vector<SourcedOutcome> MprisPlayers::probe()
{
    std::vector<Pick> music;
    std::vector<Pick> spotify;
    for (Pick &p : probeEvery())
        (sourceOf(p.busName) == PlayerSource::Spotify ? spotify : music).push_back(std::move(p));
    std::vector<SourcedOutcome> outcomes;
    outcomes.push_back({ PlayerSource::Music, choose(music).outcome });
    outcomes.push_back({ PlayerSource::Spotify, choose(spotify).outcome });
    return outcomes;
}

Reply MprisPlayers::call(const QString &busName, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(busName, ObjectPath, PlayerInterface, method);
    request.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // A player that has just gone is like one that is not running: nothing to do.
        if (isGone(QDBusError(reply)))
            return Reply::success();
        return Reply::failure(errorText(reply));
    }
    return Reply::success();
}

Reply MprisPlayers::command(PlayerSource source, PlayerAction action, std::optional<double> position)
{
    const Pick target = pick(source);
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
    if (!position || !std::isfinite(*position))
        return Reply::failure(u"seek needs a position"_s);
    if (!target.outcome.isTrack())
        return Reply::success(); // nothing loaded, nothing to move
    // Far beyond any song, and safely inside qlonglong.
    const double seconds = std::clamp(*position, 0.0, 1e9);
    const qlonglong micros = qlonglong(std::llround(seconds * 1e6));
    const QString trackId = target.outcome.track.trackId;
    if (isObjectPath(trackId)) {
        QVariantList args { QVariant::fromValue(QDBusObjectPath(trackId)), QVariant::fromValue(micros) };
        return call(target.busName, u"SetPosition"_s, args);
    }
    // A track id that is no object path cannot address SetPosition; move relative to where it is.
    const qlonglong offset = micros - qlonglong(std::llround(target.outcome.track.position * 1e6));
    return call(target.busName, u"Seek"_s, { QVariant::fromValue(offset) });
}

} // namespace vell::backend
