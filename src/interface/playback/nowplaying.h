// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vell {

// The interface's reading of the backend's report. Same keys and order as the backend writes
// them; this side never includes backend headers.
struct PlayingTrack {
    QString source; // "music", "spotify" or "demo"
    QString title;
    QString artist;
    QString album;
    double duration = 0; // seconds, 0 when the player gave none
    double position = 0; // seconds at the moment of the probe
    bool playing = false;
    QString trackId;
    QString player = {}; // the player's own name ("mpv", "Rhythmbox") when the backend knows it
    QString url = {}; // the local file that plays, a file:// URL, when the player tells it
    QString lyrics = {}; // lyrics the player offers with the track

    // nullopt unless an object with a known `source`; other fields fall back to empty/0/false.
    static std::optional<PlayingTrack> fromJson(const Json &json);
    Json toJson() const;

    static bool knownSource(const QString &source);

    bool operator==(const PlayingTrack &) const = default;
};

struct NowPlaying {
    std::optional<PlayingTrack> track;
    QStringList denied; // sources that refused permission
    bool supported = true;

    // nullopt when not an object, or when `track` is neither null nor a readable track.
    static std::optional<NowPlaying> fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const NowPlaying &) const = default;
};

// The payload of the "now-playing" event: the report and its wall-clock time in milliseconds.
struct NowPlayingEvent {
    NowPlaying report;
    double at = 0;

    static std::optional<NowPlayingEvent> fromJson(const Json &json);
};

} // namespace vell
