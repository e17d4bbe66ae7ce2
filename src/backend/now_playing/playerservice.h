// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/demoplayer.h"
#include "backend/now_playing/nowplaying.h"
#include "backend/now_playing/playerplatform.h"
#include "core/reply.h"

#include <atomic>
#include <memory>

namespace vell::backend {

class EventBus;
class Poller;

// The now-playing bridge of the process: the probe of all players, player commands, the demo
// player and the poller's wake flag. Safe to call from any thread. Destroy it after the command
// table's workers are done and before the event bus (the poller it owns emits there).
class PlayerService
{
public:
    explicit PlayerService(std::unique_ptr<PlayerPlatform> platform, DemoPlayer::Clock demoClock = {});
    ~PlayerService();
    PlayerService(const PlayerService &) = delete;
    PlayerService &operator=(const PlayerService &) = delete;

    // Blocking: probes the real players, picks the track, merges the demo.
    NowPlaying probeAllPlayers();

    // Blocking. Null, "seek needs a position", "denied" or the player's failure text. Always
    // wakes the poller once the work is done.
    Reply playerCommand(PlayerSource source, PlayerAction action, std::optional<double> position);

    // Switches the demo on (playing from 0) or off, and wakes the poller.
    void demoSet(bool on);

    // Any number of requests between two checks count as one.
    void wakePoller() { m_wake.store(true); }
    bool takeWakeRequest() { return m_wake.exchange(false); }

    // Starts the poller thread that emits "now-playing" to every window; later calls do nothing.
    // False when the thread could not be started.
    bool startPoller(EventBus &bus);

    // The process is ending: probes and commands in flight stop waiting for the players.
    void shutDown();

    DemoPlayer &demo() { return m_demo; }
    PlayerPlatform &platform() { return *m_platform; }

private:
    std::unique_ptr<PlayerPlatform> m_platform;
    DemoPlayer m_demo;
    std::atomic<bool> m_wake { false };
    std::atomic<int> m_followed { -1 }; // the source of the last report's real track, -1 for none
    std::unique_ptr<Poller> m_poller; // last: stops before the rest goes
};

} // namespace vell::backend
