// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/nowplaying.h"

#include <QString>

#include <optional>

namespace vell::backend::applescript {

// A failure text → Denied (-1743), Stopped (-1728) or NotRunning (-600), searched in that order;
// anything else is Failed with the trimmed text.
ProbeOutcome classifyFailure(const QString &text);

// A successful probe script output → its outcome, for the player that was probed.
ProbeOutcome parseProbeOutput(PlayerSource source, const QString &output);

// Trimmed, "," read as ".", a finite 64-bit float.
std::optional<double> parseScriptNumber(const QString &field);

} // namespace vell::backend::applescript
