// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/nowplaying.h"
#include "core/reply.h"

#include <memory>
#include <optional>
#include <vector>

namespace vell::backend {

// How this system reaches the real players: AppleScript on macOS, MPRIS elsewhere. Called from
// any thread, possibly from several at once.
class PlayerPlatform
{
public:
    virtual ~PlayerPlatform() = default;

    // Blocking. One outcome per probed player, music first; a player that was not probed (an
    // absent Spotify) is left out.
    virtual std::vector<SourcedOutcome> probe() = 0;

    // Blocking. Drives the music or spotify player; for a seek `position` is finite. A player that
    // is not running makes this a successful no-op. Null, or the failure text.
    virtual Reply command(PlayerSource source, PlayerAction action, std::optional<double> position) = 0;

    // The process is ending: blocking calls in flight return as soon as they can.
    virtual void shutDown() { }
};

// The source this platform uses: AppleScript on macOS, MPRIS on the session bus elsewhere.
std::unique_ptr<PlayerPlatform> makePlatformPlayers();

} // namespace vell::backend
