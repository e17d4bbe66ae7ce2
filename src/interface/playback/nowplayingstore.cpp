// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/playback/nowplayingstore.h"

#include "interface/bridge/bridge.h"
#include "interface/lyrics/demosong.h"

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

PreviewDemoClock::PreviewDemoClock(double nowMs)
    : m_anchor(nowMs)
{ }

double PreviewDemoClock::position(double nowMs) const
{
    if (!m_playing)
        return m_base;
    return std::fmod(m_base + (nowMs - m_anchor) / 1000.0, demosong::duration);
}

PlayingTrack PreviewDemoClock::sample(double nowMs) const
{
    PlayingTrack t;
    t.source = demosong::source.toString();
    t.title = demosong::title.toString();
    t.artist = demosong::artist.toString();
    t.album = demosong::album.toString();
    t.duration = demosong::duration;
    t.position = position(nowMs);
    t.playing = m_playing;
    t.trackId = demosong::trackId.toString();
    return t;
}

void PreviewDemoClock::playPause(double nowMs)
{
    m_base = position(nowMs);
    m_anchor = nowMs;
    m_playing = !m_playing;
}

void PreviewDemoClock::seek(double position, double nowMs)
{
    m_base = std::clamp(position, 0.0, demosong::duration - 0.1);
    m_anchor = nowMs;
}

void PreviewDemoClock::reset(double nowMs)
{
    m_base = 0;
    m_anchor = nowMs;
    m_playing = true;
}

NowPlayingStore::NowPlayingStore(Bridge *bridge, const MonotonicClock *clock, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_clock(clock)
    , m_preview(clock->now())
{
    if (!bridge->inShell()) {
        m_state.supported = false;
        m_state.probing = false;
    }
    m_previewTimer.setInterval(1000);
    connect(&m_previewTimer, &QTimer::timeout, this, [this] {
        if (m_state.demo)
            applyPreviewSample();
    });
}

NowPlayingStore::~NowPlayingStore()
{
    stopFollowing();
}

QString NowPlayingStore::songKey() const
{
    return m_state.track ? vell::songKey(*m_state.track) : QString();
}

double NowPlayingStore::position() const
{
    return currentPosition(m_state.clock, m_clock->now());
}

void NowPlayingStore::apply(const NowPlaying &report, double sampleTime)
{
    State next = m_state;
    next.track = report.track;
    next.clock = report.track ? std::optional(updateClock(m_state.clock, *report.track, sampleTime)) : std::nullopt;
    // A paused clock reads its position whatever its anchor time: a report that only moves the anchor
    // time changes nothing anyone sees, and keeping the old clock spares every window a round of updates
    // each poll while the player rests.
    if (next.clock && m_state.clock && !next.clock->playing && !m_state.clock->playing
        && next.clock->key == m_state.clock->key && next.clock->anchorPos == m_state.clock->anchorPos
        && next.clock->duration == m_state.clock->duration)
        next.clock = m_state.clock;
    next.denied = report.denied;
    next.supported = report.supported;
    next.probing = false;
    next.demo = report.track && report.track->source == u"demo";
    replace(next);
}

void NowPlayingStore::followNowPlaying()
{
    if (m_following || !m_bridge)
        return;
    m_following = true;
    const quint64 generation = ++m_followGeneration;
    if (!m_bridge->inShell()) {
        State next = m_state;
        next.probing = false;
        replace(next);
        m_previewTimer.start();
        return;
    }
    m_subscription = m_bridge->listen(u"now-playing"_s, this, [this](const Json &payload) {
        if (!m_following)
            return;
        if (const auto event = NowPlayingEvent::fromJson(payload))
            apply(event->report, m_clock->eventTimeToLocal(event->at));
    });
    QPointer<NowPlayingStore> self(this);
    auto task = m_bridge->callCommand(u"now_playing"_s);
    task.then([self, generation](Reply reply) {
        if (!self || !self->m_following || generation != self->m_followGeneration)
            return;
        if (reply.ok) {
            if (const auto report = NowPlaying::fromJson(reply.value)) {
                self->apply(*report, self->m_clock->now());
                return;
            }
        }
        State next = self->m_state;
        next.probing = false;
        self->replace(next);
    });
}

void NowPlayingStore::stopFollowing()
{
    m_following = false;
    QObject::disconnect(m_subscription);
    m_previewTimer.stop();
}

void NowPlayingStore::applyPreviewSample()
{
    NowPlaying report;
    report.track = m_preview.sample(m_clock->now());
    report.supported = false;
    apply(report, m_clock->now());
}

void NowPlayingStore::setDemo(bool on)
{
    State next = m_state;
    next.demo = on;
    replace(next);
    if (!m_bridge)
        return;
    if (m_bridge->inShell()) {
        Json args = Json::object();
        args["on"] = on;
        m_bridge->callCommand(u"demo_set"_s, std::move(args));
        return;
    }
    if (on)
        m_preview.reset(m_clock->now());
    NowPlaying report;
    if (on)
        report.track = m_preview.sample(m_clock->now());
    report.supported = false;
    apply(report, m_clock->now());
}

void NowPlayingStore::playPause()
{
    if (!m_state.track || !m_bridge)
        return;
    if (m_bridge->inShell()) {
        Json args = Json::object();
        args["source"] = toStd(m_state.track->source);
        args["action"] = "playpause";
        m_bridge->callCommand(u"player_command"_s, std::move(args));
        return;
    }
    m_preview.playPause(m_clock->now());
    applyPreviewSample();
}

void NowPlayingStore::seek(double position)
{
    if (!m_state.track || !m_bridge)
        return;
    if (m_state.clock) {
        // The display jumps at once; the next report agrees or snaps.
        State next = m_state;
        next.clock = seekClock(*m_state.clock, position, m_clock->now());
        replace(next);
    }
    if (m_bridge->inShell()) {
        Json args = Json::object();
        args["source"] = toStd(m_state.track->source);
        args["action"] = "seek";
        args["position"] = position;
        m_bridge->callCommand(u"player_command"_s, std::move(args));
        return;
    }
    m_preview.seek(position, m_clock->now());
}

void NowPlayingStore::skip(const QString &direction)
{
    if (!m_state.track || m_state.track->source == u"demo" || !m_bridge || !m_bridge->inShell())
        return;
    if (direction != u"next" && direction != u"previous")
        return;
    Json args = Json::object();
    args["source"] = toStd(m_state.track->source);
    args["action"] = toStd(direction);
    m_bridge->callCommand(u"player_command"_s, std::move(args));
}

void NowPlayingStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
    const QString key = songKey();
    if (!key.isNull() && key != m_lastSong) {
        m_lastSong = key;
        Q_EMIT songChanged(key);
    }
}

} // namespace vell
