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

// A ruby part placed in its segment: ps and pl are its start and length as shares of the
// segment's characters, so that the parts of a word fill one after another.
struct PlacedPart {
    QString text;
    QString ruby; // empty when none
    double ps = 0;
    double pl = 1;
    bool operator==(const PlacedPart &) const = default;
};

// A segment with a word or particle token and its index: hoverable, and drawn by its parts.
bool isTokenSegment(const TimedSeg &seg);

// The ruby parts of a token segment; empty for a plain one (no token, a blank or a symbol).
QList<PlacedPart> segmentParts(const TimedSeg &seg);

} // namespace vell
