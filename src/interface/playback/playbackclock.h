// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/playback/nowplaying.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

namespace vell {

// Times in milliseconds of the window's monotonic clock; positions in seconds.
struct PlaybackClock {
    QString key; // track identity key of the followed track
    double anchorPos = 0;
    double anchorAt = 0;
    bool playing = false;
    double duration = 0; // 0: the player gave none, no cap

    bool operator==(const PlaybackClock &) const = default;
};

// Reports that agree with the clock this closely only nudge it.
inline constexpr double ClockTolerance = 0.25;

// Whole seconds, halves up (215.5 → 216, 215.49 → 215).
qint64 roundedDuration(double seconds);

// "source|trackId|title|artist|seconds", case kept: tells one track of one player from another.
QString trackIdentityKey(const PlayingTrack &track);
// "title|artist|seconds" in lower case: one song across players, for lyrics, imports, offsets.
QString songKey(const PlayingTrack &track);

double clockPosition(const PlaybackClock &clock, double now);
// The clock after the player reported `track` at `sampleTime`: a snap to the report, or within
// the tolerance a third of the way from the extrapolated position towards it.
PlaybackClock updateClock(const std::optional<PlaybackClock> &old, const PlayingTrack &track, double sampleTime);
// A user seek: re-anchored at `position` now, without waiting for the player.
PlaybackClock seekClock(PlaybackClock clock, double position, double now);
// 0 without a clock.
double currentPosition(const std::optional<PlaybackClock> &clock, double now);

// An event's wall-clock `at` on the monotonic clock, given both clocks' readings now.
double eventTimeToLocal(double at, double monotonicNow, double wallNow);

// The window's monotonic clock: one origin from construction, never adjusted.
class MonotonicClock
{
public:
    MonotonicClock();

    double now() const; // milliseconds since the origin
    double eventTimeToLocal(double at) const;

    static double wallNow(); // milliseconds since the epoch, with the fraction

private:
    QElapsedTimer m_timer;
};

} // namespace vell
