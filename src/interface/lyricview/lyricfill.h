// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyricview/lyriclayout.h"

#include <utility>

// Where a run's fill edge falls: the geometry that the line item asks about before a frame and the paint
// node places its cells by. Coordinates are texels of the line's texture.
namespace vell {

// The fill edge's texel column for a run's local progress (0 to 1) across [x, x + width], clamped to the
// cell [left, right].
int edgeAt(double local, int left, int right, double x, double width);

// A run's local progress: the share of [from, to] that the part's progress has passed.
double runFill(double p, double ps, double pl, double from, double to);

// Device-pixel column of the texture's first texel, in item coordinates. Room is left for glyphs that reach
// past their advance (italics, overhanging accents).
int textureOrigin(const LyricLayout &layout, double dpr);

// Where a run's fill edges fall, as the paint node places them (before clamping to the cell): one key for
// the base text and one for the reading. A fill that has not started or has ended is a key of its own.
std::pair<int, int> edgeKeys(const LyricRun &run, double p, int originX, double dpr);

} // namespace vell
