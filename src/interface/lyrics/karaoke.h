// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyrics/lrc.h"
#include "interface/lyrics/timedline.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace vell {

namespace karaoke {
inline constexpr double secondsPerWeight = 0.42;
inline constexpr double lastLineLength = 8; // hard end of a line with no later line
inline constexpr double gapBeforeNext = 0.05;
inline constexpr double sameTimeTolerance = 0.01; // a later line must start more than this later
inline constexpr double minWordLength = 0.35; // open-ended last word of a word-timed line
inline constexpr double tail = 0.3; // added to a plain line's sung time; also its minimum length
inline constexpr double currentLineLead = 0.15;
} // namespace karaoke

// Han, Hiragana, Katakana, the prolonged sound mark, Hangul.
bool isCjkChar(char32_t c) noexcept;
// Any letter or number, the apostrophe and the right single quotation mark.
bool isWordChar(char32_t c) noexcept;
bool isSmallKana(char32_t c) noexcept;

struct DisplayUnit {
    QString text;
    double weight = 0;

    bool operator==(const DisplayUnit &) const = default;
};

// One unit per CJK character, one per run of other word characters; anything else rides on the
// unit before it (or on a weight-0 unit at the very start).
QList<DisplayUnit> displayUnits(QStringView text);
double textWeight(QStringView text);

// Syllable estimate of a run of letters: vowel groups less a silent final e, at least 1; text
// with no Latin letters counts one per two code points.
int runWeight(QStringView run);

// Timed lines from parsed lines sorted by start: blank lines give none but still end the line
// before them. Lines right after a sung line with exactly its time become its `tr`.
QList<TimedLine> buildTimedLines(const QList<LrcLine> &lines);

// The current line at lyric time t: the last line whose start minus the lead is <= t, -1 before
// the first. Binary search; lines must be sorted by start.
inline qsizetype currentLineIndex(const QList<TimedLine> &lines, double t)
{
    const auto it = std::upper_bound(lines.cbegin(), lines.cend(), t,
        [](double time, const TimedLine &line) { return time < line.start - karaoke::currentLineLead; });
    return (it - lines.cbegin()) - 1;
}

// 0 before `a`, 1 from `b` on, linear between.
inline double segmentProgress(const TimedSeg &seg, double t)
{
    if (t <= seg.a)
        return 0;
    if (t >= seg.b)
        return 1;
    return (t - seg.a) / (seg.b - seg.a);
}

} // namespace vell

Q_DECLARE_TYPEINFO(vell::DisplayUnit, Q_RELOCATABLE_TYPE);
