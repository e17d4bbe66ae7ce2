// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/applescript/scriptrunner.h"
#include "backend/now_playing/applescript/spotifypresence.h"
#include "backend/now_playing/playerplatform.h"

#include <mutex>

namespace vell::backend {

// Music and Spotify through AppleScript. Spotify is probed on its own thread, in parallel with
// Music, and only when it is installed (decided once per instance).
class AppleScriptPlayers : public PlayerPlatform
{
public:
    explicit AppleScriptPlayers(applescript::ScriptRunner runner = applescript::ScriptRunner(),
        applescript::SpotifyPresence presence = applescript::SpotifyPresence::system());

    std::vector<SourcedOutcome> probe() override;
    Reply command(PlayerSource source, PlayerAction action, std::optional<double> position) override;

    ProbeOutcome probePlayer(PlayerSource source) const;
    bool spotifyPresent();

private:
    applescript::ScriptRunner m_runner;
    applescript::SpotifyPresence m_presence;
    std::once_flag m_presenceOnce;
    bool m_spotifyPresent = false;
};

} // namespace vell::backend
