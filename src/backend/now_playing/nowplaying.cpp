// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/nowplaying.h"

namespace vell::backend {

using namespace Qt::StringLiterals;

QString toString(PlayerSource source)
{
    switch (source) {
    case PlayerSource::Music:
        return u"music"_s;
    case PlayerSource::Spotify:
        return u"spotify"_s;
    case PlayerSource::Demo:
        return u"demo"_s;
    }
    return {};
}

std::optional<PlayerSource> playerSourceFromString(const QString &text)
{
    for (PlayerSource s : { PlayerSource::Music, PlayerSource::Spotify, PlayerSource::Demo }) {
        if (toString(s) == text)
            return s;
    }
    return std::nullopt;
}

QStringList playerSourceNames()
{
    return { u"music"_s, u"spotify"_s, u"demo"_s };
}

QString toString(PlayerAction action)
{
    switch (action) {
    case PlayerAction::PlayPause:
        return u"playpause"_s;
    case PlayerAction::Next:
        return u"next"_s;
    case PlayerAction::Previous:
        return u"previous"_s;
    case PlayerAction::Seek:
        return u"seek"_s;
    }
    return {};
}

std::optional<PlayerAction> playerActionFromString(const QString &text)
{
    for (PlayerAction a : { PlayerAction::PlayPause, PlayerAction::Next, PlayerAction::Previous, PlayerAction::Seek }) {
        if (toString(a) == text)
            return a;
    }
    return std::nullopt;
}

QStringList playerActionNames()
{
    return { u"playpause"_s, u"next"_s, u"previous"_s, u"seek"_s };
}

Json PlayingTrack::toJson() const
{
    Json j = Json::object();
    j["source"] = toStd(toString(source));
    j["title"] = toStd(title);
    j["artist"] = toStd(artist);
    j["album"] = toStd(album);
    j["duration"] = duration;
    j["position"] = position;
    j["playing"] = playing;
    j["trackId"] = toStd(trackId);
    if (!player.isEmpty())
        j["player"] = toStd(player);
    if (!url.isEmpty())
        j["url"] = toStd(url);
    if (!lyrics.isEmpty())
        j["lyrics"] = toStd(lyrics);
    return j;
}

Json ProbeOutcome::toJson() const
{
    Json j = Json::object();
    switch (kind) {
    case Kind::NotRunning:
        j["outcome"] = "notRunning";
        break;
    case Kind::Stopped:
        j["outcome"] = "stopped";
        break;
    case Kind::Denied:
        j["outcome"] = "denied";
        break;
    case Kind::Failed:
        j["outcome"] = "failed";
        j["message"] = toStd(message);
        break;
    case Kind::Track:
        j["outcome"] = "track";
        j["track"] = track.toJson();
        break;
    }
    return j;
}

Json NowPlaying::toJson() const
{
    Json j = Json::object();
    j["track"] = track ? track->toJson() : Json(nullptr);
    Json list = Json::array();
    for (PlayerSource s : denied)
        list.push_back(toStd(toString(s)));
    j["denied"] = std::move(list);
    j["supported"] = supported;
    return j;
}

NowPlaying summarize(const std::vector<SourcedOutcome> &outcomes, std::optional<PlayerSource> followed)
{
    NowPlaying record;
    const PlayingTrack *firstTrack = nullptr;
    const PlayingTrack *firstPlaying = nullptr;
    const PlayingTrack *followedTrack = nullptr;
    for (const SourcedOutcome &o : outcomes) {
        if (o.outcome.kind == ProbeOutcome::Kind::Denied)
            record.denied.push_back(o.source);
        if (!o.outcome.isTrack())
            continue;
        if (!firstTrack)
            firstTrack = &o.outcome.track;
        if (!firstPlaying && o.outcome.track.playing)
            firstPlaying = &o.outcome.track;
        if (!followedTrack && followed == o.source)
            followedTrack = &o.outcome.track;
    }
    // Pausing the player the user watches must not switch the display to another paused one.
    if (const PlayingTrack *chosen = firstPlaying ? firstPlaying : followedTrack ? followedTrack : firstTrack)
        record.track = *chosen;
    record.supported = true;
    return record;
}

} // namespace vell::backend
