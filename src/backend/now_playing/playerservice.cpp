// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/playerservice.h"

#include "backend/commands/eventbus.h"
#include "backend/now_playing/poller.h"

#include <cmath>

namespace vell::backend {

using namespace Qt::StringLiterals;

PlayerService::PlayerService(std::unique_ptr<PlayerPlatform> platform, DemoPlayer::Clock demoClock)
    : m_platform(std::move(platform))
    , m_demo(std::move(demoClock))
{ }

PlayerService::~PlayerService()
{
    // A probe in flight ends at once instead of waiting out a player that does not answer.
    shutDown();
    m_poller.reset();
}

void PlayerService::shutDown()
{
    m_platform->shutDown();
}

NowPlaying PlayerService::probeAllPlayers()
{
    const int last = m_followed.load();
    NowPlaying record = summarize(m_platform->probe(), last < 0 ? std::nullopt : std::optional(PlayerSource(last)));
    m_followed.store(record.track ? int(record.track->source) : -1);
    m_demo.overlay(record);
    return record;
}

Reply PlayerService::playerCommand(PlayerSource source, PlayerAction action, std::optional<double> position)
{
    if (source == PlayerSource::Demo) {
        m_demo.command(action, position);
        wakePoller();
        return Reply::success();
    }
    if (action == PlayerAction::Seek && !(position && std::isfinite(*position)))
        return Reply::failure(u"seek needs a position"_s);
    Reply reply = m_platform->command(source, action, position);
    wakePoller();
    return reply;
}

void PlayerService::demoSet(bool on)
{
    m_demo.set(on);
    wakePoller();
}

bool PlayerService::startPoller(EventBus &bus)
{
    if (m_poller)
        return true;
    EventBus *target = &bus;
    m_poller = std::make_unique<Poller>(
        *this, [target](const Json &payload) { target->emitAll(u"now-playing"_s, payload); });
    return m_poller->start();
}

} // namespace vell::backend
