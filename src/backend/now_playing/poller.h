// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/nowplaying.h"
#include "core/json.h"

#include <atomic>
#include <functional>

class QThread;

namespace vell::backend {

class PlayerService;

// Probes all players on its own thread for the life of the process and hands each report to
// `emit` as {"report": NowPlaying, "at": wall-clock ms}; then sleeps 1000 ms while a track plays,
// else 2000 ms, in 50 ms slices that a wake request cuts short.
class Poller
{
public:
    using Emit = std::function<void(const Json &payload)>;

    static constexpr int PlayingPauseMs = 1000;
    static constexpr int IdlePauseMs = 2000;
    static constexpr int SliceMs = 50;
    static constexpr unsigned StackSize = 2u * 1024 * 1024;

    Poller(PlayerService &service, Emit emit);
    // Stops the loop and waits for the probe in flight.
    ~Poller();
    Poller(const Poller &) = delete;
    Poller &operator=(const Poller &) = delete;

    // False when the thread could not be started.
    bool start();
    // The program never calls this; teardown and tests do.
    void stop();

    static int pauseFor(const NowPlaying &record);
    // Milliseconds since the epoch with the sub-millisecond fraction; 0 before the epoch.
    static double wallClockMs();

private:
    void run();

    PlayerService &m_service;
    Emit m_emit;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop { false };
};

} // namespace vell::backend
