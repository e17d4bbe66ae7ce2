// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/timedline.h"

namespace vell {

// A displayed line as the lyric line items read it: start, end, text and segments (text, a, b; a
// token segment adds its index `ti` and its ruby `parts` with their shares), then `tr`, `ro` and
// `spans` (from, to, kind over segment indices) when present. A plain line gives its own JSON.
Json displayLineJson(const TimedLine &line);

} // namespace vell
