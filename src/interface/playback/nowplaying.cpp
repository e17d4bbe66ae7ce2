// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/playback/nowplaying.h"

namespace vell {

using namespace Qt::StringLiterals;

namespace {

double numberAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool boolAt(const Json &object, const char *key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

} // namespace

bool PlayingTrack::knownSource(const QString &source)
{
    return source == u"music" || source == u"spotify" || source == u"demo";
}

std::optional<PlayingTrack> PlayingTrack::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    PlayingTrack track;
    track.source = stringAt(json, "source");
    if (!knownSource(track.source))
        return std::nullopt;
    track.title = stringAt(json, "title");
    track.artist = stringAt(json, "artist");
    track.album = stringAt(json, "album");
    track.duration = numberAt(json, "duration");
    track.position = numberAt(json, "position");
    track.playing = boolAt(json, "playing", false);
    track.trackId = stringAt(json, "trackId");
    track.player = stringAt(json, "player");
    // Only a local file is worth reading; anything else is dropped here as in the backend.
    track.url = stringAt(json, "url");
    if (!track.url.startsWith(u"file://"_s, Qt::CaseInsensitive))
        track.url.clear();
    track.lyrics = stringAt(json, "lyrics");
    return track;
}

Json PlayingTrack::toJson() const
{
    Json j = Json::object();
    j["source"] = toStd(source);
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

std::optional<NowPlaying> NowPlaying::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    NowPlaying report;
    if (const auto it = json.find("track"); it != json.end() && !it->is_null()) {
        report.track = PlayingTrack::fromJson(*it);
        if (!report.track)
            return std::nullopt;
    }
    if (const auto it = json.find("denied"); it != json.end() && it->is_array())
        for (const Json &source : *it)
            if (source.is_string())
                report.denied.append(fromStd(source.get<std::string>()));
    report.supported = boolAt(json, "supported", true);
    return report;
}

Json NowPlaying::toJson() const
{
    Json j = Json::object();
    j["track"] = track ? track->toJson() : Json(nullptr);
    Json denied = Json::array();
    for (const QString &source : this->denied)
        denied.push_back(toStd(source));
    j["denied"] = std::move(denied);
    j["supported"] = supported;
    return j;
}

std::optional<NowPlayingEvent> NowPlayingEvent::fromJson(const Json &json)
{
    if (!json.is_object() || !json.contains("report"))
        return std::nullopt;
    std::optional<NowPlaying> report = NowPlaying::fromJson(json["report"]);
    if (!report)
        return std::nullopt;
    return NowPlayingEvent { std::move(*report), numberAt(json, "at") };
}

} // namespace vell
