// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/nowplaying.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vell::backend::applescript {

// "com.apple.Music" or "com.spotify.client"; empty for the demo, which is never scripted.
QString bundleId(PlayerSource source);

// The nine-line probe script; its answer is "none", "stopped" or seven fields joined by U+001F.
QStringList probeScript(PlayerSource source);

// "playpause", "next track", "previous track" or "set player position to 12.500" (three decimals,
// never below 0). Nothing for a seek without a finite position.
std::optional<QString> commandText(PlayerAction action, std::optional<double> position);

// The one-line script that sends `command` only when the player runs.
QString commandScript(PlayerSource source, const QString &command);

} // namespace vell::backend::applescript
