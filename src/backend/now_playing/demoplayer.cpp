// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/demoplayer.h"

#include <algorithm>
#include <cmath>

namespace vell::backend {

using namespace Qt::StringLiterals;

DemoPlayer::DemoPlayer(Clock clock)
    : m_clock(std::move(clock))
{ }

DemoPlayer::Instant DemoPlayer::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

double DemoPlayer::positionAt(Instant t) const
{
    if (!m_state.playing || !m_state.started)
        return m_state.base;
    const double elapsed = std::chrono::duration<double>(t - *m_state.started).count();
    return std::fmod(m_state.base + elapsed, Duration);
}

void DemoPlayer::set(bool on)
{
    const Instant t = now();
    std::lock_guard guard(m_lock);
    m_state.started = on ? std::optional<Instant>(t) : std::nullopt;
    m_state.base = 0;
    m_state.playing = true;
}

void DemoPlayer::command(PlayerAction action, std::optional<double> position)
{
    const Instant t = now();
    std::lock_guard guard(m_lock);
    if (!m_state.started)
        return;
    switch (action) {
    case PlayerAction::PlayPause:
        m_state.base = positionAt(t);
        m_state.started = t;
        m_state.playing = !m_state.playing;
        break;
    case PlayerAction::Seek:
        if (position && std::isfinite(*position)) {
            m_state.base = std::clamp(*position, 0.0, LastSeekable);
            m_state.started = t;
        }
        break;
    case PlayerAction::Next:
    case PlayerAction::Previous:
        break;
    }
}

void DemoPlayer::overlay(NowPlaying &record)
{
    const Instant t = now();
    std::lock_guard guard(m_lock);
    if (record.track && record.track->playing) {
        m_state.started.reset();
        return;
    }
    if (m_state.started)
        record.track = track(positionAt(t), m_state.playing);
}

DemoPlayer::State DemoPlayer::state() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

bool DemoPlayer::isOn() const
{
    std::lock_guard guard(m_lock);
    return m_state.started.has_value();
}

PlayingTrack DemoPlayer::track(double position, bool playing)
{
    PlayingTrack t;
    t.source = PlayerSource::Demo;
    t.title = u"焼きたての朝"_s;
    t.artist = u"ミルクパン楽団"_s;
    t.album = u"Mabble Vell 示範"_s;
    t.duration = Duration;
    t.position = position;
    t.playing = playing;
    t.trackId = u"demo"_s;
    return t;
}

} // namespace vell::backend
