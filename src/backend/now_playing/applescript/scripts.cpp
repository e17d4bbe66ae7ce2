// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/applescript/scripts.h"

#include <cmath>

namespace vell::backend::applescript {

using namespace Qt::StringLiterals;

QString bundleId(PlayerSource source)
{
    switch (source) {
    case PlayerSource::Music:
        return u"com.apple.Music"_s;
    case PlayerSource::Spotify:
        return u"com.spotify.client"_s;
    case PlayerSource::Demo:
        break;
    }
    return {};
}

static QString trackIdExpression(PlayerSource source)
{
    return source == PlayerSource::Spotify ? u"id of trk"_s : u"persistent ID of trk"_s;
}

QStringList probeScript(PlayerSource source)
{
    const QString bundle = bundleId(source);
    return {
        u"if application id \"%1\" is not running then return \"none\""_s.arg(bundle),
        u"tell application id \"%1\""_s.arg(bundle),
        u"set pState to player state as text"_s,
        u"if pState is \"stopped\" then return \"stopped\""_s,
        u"set sep to character id 31"_s,
        u"set trk to current track"_s,
        u"set outText to pState & sep & ((name of trk) as text) & sep & ((artist of trk) as text) & sep & "
        u"((album of trk) as text) & sep & ((duration of trk) as text) & sep & ((%1) as text)"_s.arg(
            trackIdExpression(source)),
        u"return outText & sep & ((player position) as text)"_s,
        u"end tell"_s,
    };
}

std::optional<QString> commandText(PlayerAction action, std::optional<double> position)
{
    switch (action) {
    case PlayerAction::PlayPause:
        return u"playpause"_s;
    case PlayerAction::Next:
        return u"next track"_s;
    case PlayerAction::Previous:
        return u"previous track"_s;
    case PlayerAction::Seek: {
        if (!position || !std::isfinite(*position))
            return std::nullopt;
        // `> 0` rather than max(): -0.0 must not print as "-0.000".
        const double seconds = *position > 0 ? *position : 0.0;
        return u"set player position to %1"_s.arg(QString::number(seconds, 'f', 3));
    }
    }
    return std::nullopt;
}

QString commandScript(PlayerSource source, const QString &command)
{
    const QString bundle = bundleId(source);
    return u"if application id \"%1\" is running then tell application id \"%1\" to %2"_s.arg(bundle, command);
}

} // namespace vell::backend::applescript
