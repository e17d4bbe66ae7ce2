// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/learn/analysis.h"
#include "interface/lyrics/timedline.h"

#include <QList>

namespace vell {

// How much of an analysed line's time a token takes: nothing for a blank, a little for a symbol,
// otherwise its reading (or text) weighed like any sung text, at least half a unit.
double tokenWeight(const Token &token);

// The timed lines with their analysis attached, same count and order. A line whose normalised text
// has an analysis line takes its translation (when it has one), romanisation and spans; when that
// line has tokens, they replace the segments, one each, re-timed by weight over the line's own
// start and end. Other lines pass unchanged. One pass with a lookup table.
QList<TimedLine> mergeAnalysis(const QList<TimedLine> &lines, const Analysis &analysis);

} // namespace vell
