// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace vell {

// A piece of a word token with its own reading. ps and pl are the part's start and length as shares of the
// token's characters; the part fills over the token's progress from ps to ps + pl.
struct LyricPart {
    QString text;
    QString ruby; // empty when the part has no reading
    double ps = 0;
    double pl = 1;
    bool operator==(const LyricPart &) const = default;
};

// One timed unit of a line: sung from a to b (lyric seconds). A token cut into parts carries them in `parts`,
// whose texts together make `text`; a plain segment has none.
struct LyricSegment {
    QString text;
    double a = 0;
    double b = 0;
    QList<LyricPart> parts;
    bool operator==(const LyricSegment &) const = default;
};

// An underline under the segments from..to (inclusive): kind "g" is a grammar mark (dotted), any other
// kind a phrase mark (solid).
struct LyricSpan {
    int from = 0;
    int to = 0;
    QString kind;
    bool operator==(const LyricSpan &) const = default;
};

// Progress of a segment at lyric time t, kept to three decimals: 0 up to a, 1 from b on.
double segmentProgress(double t, double a, double b);

// Fill of a part of a token whose progress is p.
double partProgress(double p, double ps, double pl);

struct LyricLayoutInput {
    QList<LyricSegment> segments;
    QFont font; // pixel size and weight of the base text; letter spacing is set from letterSpacing
    double letterSpacing = 0.02; // em
    double lineHeight = 1.5; // times the pixel size
    double width = 0; // the line's width; 0 or less lays everything out on one row
    Qt::Alignment alignment = Qt::AlignLeft;
    bool ruby = true; // readings shown (their space reserved)
};

// A stretch of one part's base text drawn on one row, with its reading when it carries one. A part is one
// run unless its segment is wider than the line and had to be broken.
struct LyricRun {
    int segment = 0;
    int part = 0; // index into the segment's parts; 0 for a plain segment
    int row = 0;
    QString text;
    QString ruby; // empty when none is drawn
    double x = 0; // left edge of the run's box
    double advance = 0; // width of the box; runs of a row touch
    double inkRight = 0; // right end of the drawn text within the box (trailing blanks excluded)
    double baseX = 0; // left of the base text
    double fillWidth = 0; // width over which the fill runs (base text without trailing blanks)
    double rubyX = 0;
    double rubyWidth = 0;
    double ps = 0, pl = 1; // the part's share of its token
    double from = 0, to = 1; // the share of the part's fill that this run shows
};

struct LayoutRow {
    double top = 0;
    double height = 0;
    double left = 0; // where the row's content starts after alignment
    double width = 0; // content width, trailing blanks excluded
    double baseline = 0;
    double rubyBaseline = 0;
    double textTop = 0; // top of the base text's box; readings sit above it
    int firstRun = 0;
    int runCount = 0;
};

struct LyricLayout {
    QList<LyricRun> runs;
    QList<LayoutRow> rows;
    QFont baseFont; // with letter spacing
    QFont rubyFont;
    double pixelSize = 0;
    double naturalWidth = 0; // the widest a single row of everything would be
    double width = 0; // the box the rows are aligned in
    double height = 0;
    bool hasRuby = false;
};

// Places the segments in rows. Breaks fall only between segments and the rows of a wrapped line are
// balanced: the fewest rows a greedy fill gives, at the smallest width that still gives that many. A
// segment wider than the whole line is broken between characters (a part with a reading stays whole and
// may overflow); such a line is filled greedily.
LyricLayout layoutLyricLine(const LyricLayoutInput &input);

// The segment under a point, -1 when none.
int lyricSegmentAt(const LyricLayout &layout, double x, double y);

} // namespace vell
