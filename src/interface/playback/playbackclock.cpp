// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/playback/playbackclock.h"

#include <chrono>
#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

qint64 roundedDuration(double seconds)
{
    return qint64(std::floor(seconds + 0.5));
}

QString trackIdentityKey(const PlayingTrack &track)
{
    return track.source + u'|' + track.trackId + u'|' + track.title + u'|' + track.artist + u'|'
        + QString::number(roundedDuration(track.duration));
}

QString songKey(const PlayingTrack &track)
{
    const QString key = track.title + u'|' + track.artist + u'|' + QString::number(roundedDuration(track.duration));
    return key.toLower();
}

double clockPosition(const PlaybackClock &clock, double now)
{
    if (!clock.playing)
        return clock.anchorPos;
    const double p = clock.anchorPos + (now - clock.anchorAt) / 1000.0;
    return clock.duration > 0 ? std::min(p, clock.duration) : p;
}

PlaybackClock updateClock(const std::optional<PlaybackClock> &old, const PlayingTrack &track, double sampleTime)
{
    PlaybackClock fresh { trackIdentityKey(track), track.position, sampleTime, track.playing, track.duration };
    if (!old || old->key != fresh.key || old->playing != fresh.playing)
        return fresh;
    const double predicted = clockPosition(*old, sampleTime);
    const double drift = track.position - predicted;
    if (std::abs(drift) > ClockTolerance)
        return fresh;
    PlaybackClock nudged = *old;
    nudged.anchorPos = predicted + drift / 3;
    nudged.anchorAt = sampleTime;
    nudged.duration = track.duration;
    return nudged;
}

PlaybackClock seekClock(PlaybackClock clock, double position, double now)
{
    clock.anchorPos = position;
    clock.anchorAt = now;
    return clock;
}

double currentPosition(const std::optional<PlaybackClock> &clock, double now)
{
    return clock ? clockPosition(*clock, now) : 0.0;
}

double eventTimeToLocal(double at, double monotonicNow, double wallNow)
{
    return monotonicNow - (wallNow - at);
}

MonotonicClock::MonotonicClock()
{
    m_timer.start();
}

double MonotonicClock::now() const
{
    return double(m_timer.nsecsElapsed()) / 1e6;
}

double MonotonicClock::eventTimeToLocal(double at) const
{
    return vell::eventTimeToLocal(at, now(), wallNow());
}

double MonotonicClock::wallNow()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

} // namespace vell
