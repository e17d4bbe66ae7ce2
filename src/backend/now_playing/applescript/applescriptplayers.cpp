// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/applescript/applescriptplayers.h"

#include "backend/now_playing/applescript/probeparse.h"
#include "backend/now_playing/applescript/scripts.h"

#include <QThread>

#include <memory>

namespace vell::backend {

using namespace Qt::StringLiterals;
using namespace applescript;

AppleScriptPlayers::AppleScriptPlayers(ScriptRunner runner, SpotifyPresence presence)
    : m_runner(std::move(runner))
    , m_presence(std::move(presence))
{ }

bool AppleScriptPlayers::spotifyPresent()
{
    // Concurrent first callers wait for the one lookup.
    std::call_once(m_presenceOnce, [this] { m_spotifyPresent = m_presence.decide(); });
    return m_spotifyPresent;
}

ProbeOutcome AppleScriptPlayers::probePlayer(PlayerSource source) const
{
    const ScriptResult result = m_runner.run(probeScript(source));
    if (!result.ok)
        return classifyFailure(result.text);
    return parseProbeOutput(source, result.text);
}

std::vector<SourcedOutcome> AppleScriptPlayers::probe()
{
    std::optional<ProbeOutcome> spotify;
    std::unique_ptr<QThread> spotifyThread;
    if (spotifyPresent()) {
        spotifyThread.reset(QThread::create([this, &spotify] {
            try {
                spotify = probePlayer(PlayerSource::Spotify);
            } catch (...) {
                // Dropped as if Spotify had not been probed.
            }
        }));
        spotifyThread->start();
    }

    std::vector<SourcedOutcome> outcomes;
    outcomes.push_back({ PlayerSource::Music, probePlayer(PlayerSource::Music) });
    // A thread that could not start returns from wait() at once with no outcome.
    if (spotifyThread)
        spotifyThread->wait();
    if (spotify)
        outcomes.push_back({ PlayerSource::Spotify, std::move(*spotify) });
    return outcomes;
}

Reply AppleScriptPlayers::command(PlayerSource source, PlayerAction action, std::optional<double> position)
{
    const std::optional<QString> text = commandText(action, position);
    if (!text)
        return Reply::failure(u"seek needs a position"_s);
    const ScriptResult result = m_runner.run({ commandScript(source, *text) });
    if (result.ok)
        return Reply::success();
    if (classifyFailure(result.text).kind == ProbeOutcome::Kind::Denied)
        return Reply::failure(u"denied"_s);
    return Reply::failure(result.text.trimmed());
}

} // namespace vell::backend
