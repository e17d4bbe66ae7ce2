// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyriclayout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vell {

namespace {

// Widths come from font metrics in fractions of a pixel; this keeps equal sums from breaking a row.
constexpr double epsilon = 0.01;

// Breaks a lyric line into rows and places its runs. Measure turns segments into part widths,
// layoutLyricLine() picks a row limit, fills rows greedily with pieces, and then turns each piece
// into a run with its position and its share of the part's progress. Segments wider than the limit
// are first cut into atoms. segmentProgress() and partProgress() give the matching fill values,
// and lyricSegmentAt() looks a point up in the finished layout.
double pixelSizeOf(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // A font sized in points reports a pixel size of -1, so the resolved font is asked; the
    // minimum of 1 keeps sizes derived from it positive.
    return std::max(1, QFontInfo(font).pixelSize());
}

QString withoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Widths of one part, with offsets from the left of its box. A base text 20 wide under a reading
// 30 wide has advance 30, baseOffset 5 and rubyOffset 0.
struct PartMetrics {
    QString text;
    QString ruby; // only when shown
    double ps = 0, pl = 1;
    double advance = 0; // box width: the wider of base text and reading
    double baseWidth = 0;
    double baseTrim = 0; // base text without trailing blanks
    double baseOffset = 0; // base text centred in the box when the reading is wider
    double rubyWidth = 0;
    double rubyOffset = 0;
    // Right end of what is visible in the box: trailing blanks of the base text do not count, but
    // a shown reading does.
    double inkRight = 0;
};

// Both widths are needed because blanks at a segment's end take room before a following segment
// but not at the end of a row.
struct SegmentMetrics {
    std::vector<PartMetrics> parts;
    double advance = 0;
    double trimmed = 0; // width when it ends a row
};

// A stretch of a part placed on a row: the whole part (len < 0) or characters start..start+len, which
// run from x0 to x1 within the part and are inked up to inkEnd.
struct Piece {
    int segment = 0;
    int part = 0;
    qsizetype start = 0;
    qsizetype len = -1;
    // Set for character pieces only; a whole part takes its widths from its PartMetrics.
    double x0 = 0, x1 = 0, inkEnd = 0;
};

class Measure
{
public:
    Measure(const QFont &base, const QFont &ruby)
        : m_base(base)
        , m_ruby(ruby)
    { }

    SegmentMetrics segment(const LyricSegment &seg, bool showRuby) const
    {
        SegmentMetrics m;
        QList<LyricPart> parts = seg.parts;
        // A segment without parts is handled as one part that spans the whole progress, 0 to 1.
        if (parts.isEmpty())
            parts.append(LyricPart { seg.text, {}, 0, 1 });
        for (const LyricPart &part : parts) {
            PartMetrics pm;
            pm.text = part.text;
            pm.ps = part.ps;
            pm.pl = part.pl;
            pm.baseWidth = m_base.horizontalAdvance(part.text);
            pm.baseTrim = m_base.horizontalAdvance(withoutTrailingBlanks(part.text));
            if (showRuby && !part.ruby.isEmpty()) {
                pm.ruby = part.ruby;
                pm.rubyWidth = m_ruby.horizontalAdvance(part.ruby);
            }
            pm.advance = std::max(pm.baseWidth, pm.rubyWidth);
            pm.baseOffset = (pm.advance - pm.baseWidth) / 2;
            pm.rubyOffset = (pm.advance - pm.rubyWidth) / 2;
            pm.inkRight
                = pm.ruby.isEmpty() ? pm.baseTrim : std::max(pm.baseOffset + pm.baseTrim, pm.rubyOffset + pm.rubyWidth);
            m.parts.push_back(pm);
        }
        for (size_t i = 0; i < m.parts.size(); ++i) {
            // Only the last part gives up its trailing blanks; blanks inside the segment stay in
            // the sum.
            if (i + 1 == m.parts.size())
                m.trimmed = m.advance + m.parts[i].inkRight;
            m.advance += m.parts[i].advance;
        }
        return m;
    }

    double base(const QString &text) const { return m_base.horizontalAdvance(text); }

    // The advance of one character (grapheme cluster); a long word repeats few of them, so each is
    // shaped once.
    double cluster(QStringView text) const
    {
        const auto it = m_clusters.constFind(text.toString());
        if (it != m_clusters.cend())
            return *it;
        const double advance = m_base.horizontalAdvance(text.toString());
        m_clusters.insert(text.toString(), advance);
        return advance;
    }

private:
    QFontMetricsF m_base;
    QFontMetricsF m_ruby;
    // Keyed by text alone, which holds because the base font of a Measure does not change.
    // Mutable, as the const cluster() fills it.
    mutable QHash<QString, double> m_clusters;
};

// Rows a greedy fill at `limit` gives, every segment fitting a row by itself.
int countRows(const std::vector<SegmentMetrics> &segs, double limit)
{
    int rows = 0;
    double used = 0;
    for (const SegmentMetrics &s : segs) {
        // The trimmed width decides the break and the full advance is what gets used up. With a
        // limit of 100 and two segments of advance 55 and trimmed width 50, 55 + 50 is over the
        // limit, so there are two rows.
        if (rows == 0 || used + s.trimmed > limit + epsilon) {
            ++rows;
            used = s.advance;
        } else {
            used += s.advance;
        }
    }
    return rows;
}

// The break units of a segment wider than the line: characters (grapheme clusters) of parts without a
// shown reading, whole parts with one. x is where the unit starts within its part. Characters are
// measured one by one, so breaking a word costs time in proportion to its length.
struct Atom {
    int part = 0;
    qsizetype start = 0;
    qsizetype len = -1;
    double advance = 0;
    double ink = 0;
    double x = 0;
};

std::vector<Atom> atomsOf(const SegmentMetrics &seg, const Measure &measure)
{
    std::vector<Atom> atoms;
    for (int p = 0; p < int(seg.parts.size()); ++p) {
        const PartMetrics &pm = seg.parts[size_t(p)];
        // A part with a reading stays whole, since its reading is centred over the complete base
        // text. An empty part also becomes one atom, so that it still gets a run.
        if (!pm.ruby.isEmpty() || pm.text.isEmpty()) {
            atoms.push_back({ p, 0, -1, pm.advance, pm.inkRight });
            continue;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, pm.text);
        qsizetype start = 0;
        double x = 0;
        while (finder.toNextBoundary() != -1) {
            const qsizetype end = finder.position();
            const QStringView cluster = QStringView(pm.text).mid(start, end - start);
            const double advance = measure.cluster(cluster);
            bool blank = true;
            for (const QChar c : cluster)
                blank = blank && c.isSpace();
            // Blank clusters have no ink, so they can hang past the limit without forcing a new
            // row by their own width.
            atoms.push_back({ p, start, end - start, advance, blank ? 0.0 : advance, x });
            start = end;
            x += advance;
        }
    }
    return atoms;
}

} // namespace

// From a = 1 to b = 3, t = 1.5 gives 0.25. The two early returns also cover a = b, so the division
// never sees a zero length.
double segmentProgress(double t, double a, double b)
{
    if (t <= a)
        return 0;
    if (t >= b)
        return 1;
    return std::round((t - a) / (b - a) * 1000.0) / 1000.0;
}

// A part with ps 0.5 and pl 0.5 is half sung at p = 0.75. A part without length switches from 0 to
// 1 when p reaches ps.
double partProgress(double p, double ps, double pl)
{
    if (pl <= 0)
        return p >= ps ? 1.0 : 0.0;
    return std::clamp((p - ps) / pl, 0.0, 1.0);
}

LyricLayout layoutLyricLine(const LyricLayoutInput &input)
{
    LyricLayout out;
    out.pixelSize = pixelSizeOf(input.font);
    out.baseFont = input.font;
    // The input's spacing is a fraction of the font size, so it is scaled to pixels here.
    out.baseFont.setLetterSpacing(QFont::AbsoluteSpacing, input.letterSpacing * out.pixelSize);
    out.rubyFont = input.font;
    // A 40 px font gets a 17 px reading (16.8 rounded).
    const int rubyPixels = std::max(1, int(std::lround(0.42 * out.pixelSize)));
    out.rubyFont.setPixelSize(rubyPixels);
    out.rubyFont.setWeight(QFont::Medium);
    out.rubyFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.04 * rubyPixels);

    const Measure measure(out.baseFont, out.rubyFont);
    std::vector<SegmentMetrics> segs;
    segs.reserve(size_t(input.segments.size()));
    double maxTrimmed = 0;
    for (const LyricSegment &seg : input.segments) {
        segs.push_back(measure.segment(seg, input.ruby));
        maxTrimmed = std::max(maxTrimmed, segs.back().trimmed);
        for (const PartMetrics &pm : segs.back().parts)
            out.hasRuby = out.hasRuby || !pm.ruby.isEmpty();
    }
    // The last segment counts without its trailing blanks, as it would at the end of a row.
    for (size_t i = 0; i < segs.size(); ++i)
        out.naturalWidth += i + 1 == segs.size() ? segs[i].trimmed : segs[i].advance;

    const bool bounded = input.width > 0;
    double limit = bounded ? input.width : out.naturalWidth;
    // Balancing applies only if the line has to wrap and each segment fits a row, which
    // countRows() relies on.
    if (bounded && out.naturalWidth > limit + epsilon && maxTrimmed <= limit + epsilon) {
        // Balance: the narrowest width that keeps the greedy row count. Greedy rows never grow in
        // number as the width grows, so bisection finds it.
        const int rows = countRows(segs, limit);
        double lo = maxTrimmed;
        double hi = limit;
        // No limit may go below the widest segment. If that one already keeps the row count it is
        // the answer; otherwise it is the failing end that the bisection needs.
        if (countRows(segs, lo) <= rows) {
            hi = lo;
        } else {
            for (int i = 0; i < 60 && hi - lo > epsilon; ++i) {
                const double mid = (lo + hi) / 2;
                (countRows(segs, mid) <= rows ? hi : lo) = mid;
            }
        }
        // `hi` has kept the row count at every step, so it is the end to use. Three segments of 40
        // in a width of 100 take two rows, and the limit settles near 80.
        limit = hi;
    }

    std::vector<std::vector<Piece>> rows;
    double used = 0;
    auto newRow = [&] {
        rows.emplace_back();
        used = 0;
    };
    for (int s = 0; s < int(segs.size()); ++s) {
        const SegmentMetrics &seg = segs[size_t(s)];
        if (!bounded || seg.trimmed <= limit + epsilon) {
            // The fit test matches the one in countRows(), so the rows come out as balanced.
            if (rows.empty() || (!rows.back().empty() && used + seg.trimmed > limit + epsilon))
                newRow();
            for (int p = 0; p < int(seg.parts.size()); ++p)
                rows.back().push_back({ s, p, 0, -1 });
            used += seg.advance;
            continue;
        }
        // An oversized segment starts on a fresh row. What follows it may still share its last
        // row, because `used` carries on.
        if (rows.empty() || !rows.back().empty())
            newRow();
        for (const Atom &atom : atomsOf(seg, measure)) {
            // The check for an empty row lets a single atom wider than the limit be placed anyway
            // instead of opening rows without end.
            if (!rows.back().empty() && used + atom.ink > limit + epsilon)
                newRow();
            std::vector<Piece> &row = rows.back();
            // Adjacent characters of the same part join into one piece, so that a row gets one run
            // for them and not one per character.
            if (atom.len >= 0 && !row.empty() && row.back().segment == s && row.back().part == atom.part
                && row.back().len >= 0 && row.back().start + row.back().len == atom.start) {
                row.back().len += atom.len;
            } else {
                row.push_back({ s, atom.part, atom.start, atom.len, atom.x, atom.x, atom.x });
            }
            row.back().x1 = atom.x + atom.advance;
            // Blanks at the end of a piece leave inkEnd behind them, which keeps them out of the
            // row's width.
            if (atom.ink > 0)
                row.back().inkEnd = atom.x + atom.advance;
            used += atom.advance;
        }
    }

    const QFontMetricsF baseMetrics(out.baseFont);
    const QFontMetricsF rubyMetrics(out.rubyFont);
    const double lineBox = input.lineHeight * out.pixelSize;
    const double halfLeading = (lineBox - (baseMetrics.ascent() + baseMetrics.descent())) / 2;
    // The reading first uses the half-leading above the text, and only the rest makes the row
    // taller: 20 px of reading over 8 px of half-leading adds 12. Once the line has a reading, all
    // its rows get this space, so they stay equally high.
    const double rubySpace
        = out.hasRuby ? std::max(0.0, rubyMetrics.ascent() + rubyMetrics.descent() - halfLeading) : 0.0;
    const double rowHeight = lineBox + rubySpace;
    out.width = bounded ? input.width : out.naturalWidth;

    for (size_t r = 0; r < rows.size(); ++r) {
        LayoutRow row;
        row.top = double(r) * rowHeight;
        row.height = rowHeight;
        row.textTop = row.top + rubySpace + halfLeading;
        row.baseline = row.textTop + baseMetrics.ascent();
        row.rubyBaseline = row.textTop - rubyMetrics.descent();
        row.firstRun = int(out.runs.size());
        double x = 0;
        for (const Piece &piece : rows[r]) {
            const PartMetrics &pm = segs[size_t(piece.segment)].parts[size_t(piece.part)];
            LyricRun run;
            run.segment = piece.segment;
            run.part = piece.part;
            run.row = int(r);
            run.ps = pm.ps;
            run.pl = pm.pl;
            run.x = x;
            if (piece.len < 0) {
                run.text = pm.text;
                run.ruby = pm.ruby;
                run.advance = pm.advance;
                run.inkRight = pm.inkRight;
                run.baseX = x + pm.baseOffset;
                run.fillWidth = pm.baseTrim;
                run.rubyX = x + pm.rubyOffset;
                run.rubyWidth = pm.rubyWidth;
            } else {
                run.text = pm.text.mid(piece.start, piece.len);
                const double x0 = piece.x0;
                const double x1 = piece.x1;
                run.advance = x1 - x0;
                run.inkRight = std::max(0.0, piece.inkEnd - x0);
                run.baseX = x;
                // Progress is spread over the part without its trailing blanks, so the filled
                // width ends there too.
                const double end = std::min(x1, pm.baseTrim);
                run.fillWidth = std::max(0.0, end - x0);
                if (pm.baseTrim > 0) {
                    // The piece's share of the part's progress. In a part 100 wide, a piece from
                    // 60 to 100 gets 0.6 to 1 and begins to fill only when the pieces before it
                    // are full.
                    run.from = std::clamp(x0 / pm.baseTrim, 0.0, 1.0);
                    run.to = std::clamp(end / pm.baseTrim, run.from, 1.0);
                }
            }
            x += run.advance;
            out.runs.append(run);
        }
        row.runCount = int(out.runs.size()) - row.firstRun;
        if (row.runCount > 0) {
            const LyricRun &last = out.runs.last();
            // Measured to the ink and not the advance, so that trailing blanks do not push aligned
            // rows to the left.
            row.width = last.x + last.inkRight;
        }
        double left = 0;
        // Whole pixels only, and never negative: a row wider than the line starts at its left
        // edge.
        if (input.alignment & Qt::AlignHCenter)
            left = std::max(0.0, std::round((out.width - row.width) / 2));
        else if (input.alignment & Qt::AlignRight)
            left = std::max(0.0, std::round(out.width - row.width));
        row.left = left;
        // The shift has to wait until here because it depends on the finished row's width.
        // row.width itself stays free of it.
        for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            LyricRun &run = out.runs[i];
            run.x += left;
            run.baseX += left;
            run.rubyX += left;
        }
        out.rows.append(row);
    }
    // Without segments there are no rows and the height is 0.
    out.height = double(rows.size()) * rowHeight;
    return out;
}

// Tests the advance box, so a segment's blanks and the space around a centred base text count as
// hits. Right and bottom edges are exclusive, so neighbours do not overlap. A point beside the
// runs of its row or outside the rows gives -1.
int lyricSegmentAt(const LyricLayout &layout, double x, double y)
{
    for (const LayoutRow &row : layout.rows) {
        if (y < row.top || y >= row.top + row.height)
            continue;
        for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            const LyricRun &run = layout.runs[i];
            if (x >= run.x && x < run.x + run.advance)
                return run.segment;
        }
        return -1;
    }
    return -1;
}

} // namespace vell
