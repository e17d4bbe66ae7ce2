// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/nowplaying.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace vell::backend {

// The built-in 50-second song that plays, pauses and seeks like a real player. One instance per
// process; every member takes the demo lock for a few field reads and writes only.
class DemoPlayer
{
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Clock = std::function<Instant()>;

    static constexpr double Duration = 50.0;
    // Seeks stop short of the end so the song never reads as finished.
    static constexpr double LastSeekable = 49.9;

    struct State {
        std::optional<Instant> started; // absent: the demo is off
        double base = 0; // position at `started`
        bool playing = false;
    };

    // `clock` is for tests; the default is the monotonic clock.
    explicit DemoPlayer(Clock clock = {});

    // On: playing from 0 now. Off: cleared. Either way base 0 and playing.
    void set(bool on);
    // Does nothing while off; next and previous never change anything.
    void command(PlayerAction action, std::optional<double> position);
    // The merge step of a probe of all players: a playing real track switches the demo off;
    // otherwise a demo that is on replaces the selected track.
    void overlay(NowPlaying &record);

    State state() const;
    bool isOn() const;
    // The demo song at the given position.
    static PlayingTrack track(double position, bool playing);

private:
    Instant now() const;
    double positionAt(Instant t) const; // demo lock held

    Clock m_clock;
    mutable std::mutex m_lock;
    State m_state;
};

} // namespace vell::backend
