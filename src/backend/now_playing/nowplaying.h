// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vell::backend {

// Which player a record comes from; travels as "music", "spotify" or "demo".
enum class PlayerSource { Music, Spotify, Demo };

QString toString(PlayerSource source);
std::optional<PlayerSource> playerSourceFromString(const QString &text);
// The strings the command decoder accepts, in table order.
QStringList playerSourceNames();

// What a player command asks for; travels as "playpause", "next", "previous" or "seek".
enum class PlayerAction { PlayPause, Next, Previous, Seek };

QString toString(PlayerAction action);
std::optional<PlayerAction> playerActionFromString(const QString &text);
QStringList playerActionNames();

// One snapshot of a player. Members in serialisation order.
struct PlayingTrack {
    PlayerSource source = PlayerSource::Music;
    QString title;
    QString artist;
    QString album;
    double duration = 0; // seconds
    double position = 0; // seconds, never negative
    bool playing = false;
    QString trackId;
    // The player's own name where the platform tells it (MPRIS Identity: "mpv", "Rhythmbox");
    // written as "player" after the others, and only when known.
    QString player = {};
    // The local file that plays (a file:// URL, MPRIS xesam:url) and the lyrics the player holds
    // for it (xesam:asText); each written after "player" and only when known.
    QString url = {};
    QString lyrics = {};

    Json toJson() const;
    bool operator==(const PlayingTrack &) const = default;
};

// The result of probing one player.
struct ProbeOutcome {
    enum class Kind { NotRunning, Stopped, Denied, Failed, Track };

    Kind kind = Kind::NotRunning;
    QString message; // Failed only
    PlayingTrack track; // Track only

    static ProbeOutcome notRunning() { return { Kind::NotRunning, {}, {} }; }
    static ProbeOutcome stopped() { return { Kind::Stopped, {}, {} }; }
    static ProbeOutcome denied() { return { Kind::Denied, {}, {} }; }
    static ProbeOutcome failed(QString text) { return { Kind::Failed, std::move(text), {} }; }
    static ProbeOutcome ofTrack(PlayingTrack t) { return { Kind::Track, {}, std::move(t) }; }

    bool isTrack() const { return kind == Kind::Track; }
    // Diagnostics only: {"outcome": "track", "track": {...}} or {"outcome": "failed", "message": ...}.
    Json toJson() const;
    bool operator==(const ProbeOutcome &) const = default;
};

struct SourcedOutcome {
    PlayerSource source;
    ProbeOutcome outcome;
};

// The backend's report of what plays. Members in serialisation order.
struct NowPlaying {
    std::optional<PlayingTrack> track;
    std::vector<PlayerSource> denied;
    bool supported = true;

    Json toJson() const;
};

// Outcomes (music first, then spotify when probed) → the record before the demo is merged:
// the first playing track, else the track of `followed` (the source of the last report) while it
// still has one, else the first track; the denied players in list order.
NowPlaying summarize(const std::vector<SourcedOutcome> &outcomes, std::optional<PlayerSource> followed = {});

} // namespace vell::backend
