// SPDX-License-Identifier: GPL-3.0-or-later
// Any text laid out as a lyric line: no crash, no sanitizer report, no hang, and what the line item
// draws from the layout is consistent.
//
// Input: byte 0 and 1 give the width (0 lays out on one row), byte 2 the font size, alignment and
// whether readings show; the rest is UTF-8 text, cut into segments at "|" and a segment into parts at
// "/", where "base^reading" gives a part its reading.
#include "interface/lyricview/lyriclayout.h"

#include <QFont>
#include <QGuiApplication>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vell;

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

QList<LyricSegment> segmentsOf(const QString &text)
{
    QList<LyricSegment> segs;
    double a = 0;
    for (const QString &segText : text.split(QChar(u'|'))) {
        LyricSegment seg;
        seg.a = a;
        seg.b = a += 0.5;
        const QStringList parts = segText.split(QChar(u'/'));
        if (parts.size() > 1) {
            const double share = 1.0 / double(parts.size());
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const qsizetype caret = parts[i].indexOf(QChar(u'^'));
                LyricPart part;
                part.text = caret < 0 ? parts[i] : parts[i].left(caret);
                part.ruby = caret < 0 ? QString() : parts[i].mid(caret + 1);
                part.ps = double(i) * share;
                part.pl = share;
                seg.text += part.text;
                seg.parts.append(part);
            }
        } else {
            seg.text = segText;
        }
        segs.append(seg);
    }
    return segs;
}

void check(const LyricLayoutInput &input)
{
    const LyricLayout layout = layoutLyricLine(input);
    require(std::isfinite(layout.height) && layout.height >= 0, "finite height");
    require(std::isfinite(layout.naturalWidth) && layout.naturalWidth >= 0, "finite natural width");

    // Every run belongs to a row that lists it, in order, and the runs of a segment give back its text.
    QList<QString> texts(input.segments.size());
    int next = 0;
    for (qsizetype r = 0; r < layout.rows.size(); ++r) {
        const LayoutRow &row = layout.rows[r];
        require(row.firstRun == next && row.runCount >= 0, "rows list the runs in order");
        require(r == 0 || row.top >= layout.rows[r - 1].top, "rows go down");
        next += row.runCount;
        for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            const LyricRun &run = layout.runs[i];
            require(run.row == r, "a run knows its row");
            require(run.segment >= 0 && run.segment < input.segments.size(), "a run's segment exists");
            require(std::isfinite(run.x) && std::isfinite(run.advance) && run.advance >= -0.01, "finite run box");
            require(run.from >= 0 && run.from <= run.to && run.to <= 1, "fill shares within 0..1");
            require(run.fillWidth >= 0, "fill width not negative");
            texts[run.segment] += run.text;
        }
    }
    require(next == layout.runs.size(), "every run on a row");
    for (qsizetype s = 0; s < input.segments.size(); ++s)
        require(texts[s] == input.segments[s].text, "runs give back the segment's text");

    for (double x : { -1.0, 0.0, layout.width / 2, layout.width + 1 })
        for (double y : { -1.0, 0.0, layout.height / 2, layout.height + 1 }) {
            const int hit = lyricSegmentAt(layout, x, y);
            require(hit >= -1 && hit < input.segments.size(), "hit test in range");
        }
    for (double p : { 0.0, 0.5, 1.0 })
        for (const LyricSegment &seg : input.segments)
            for (const LyricPart &part : seg.parts) {
                const double q = partProgress(p, part.ps, part.pl);
                require(q >= 0 && q <= 1, "part progress within 0..1");
            }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // Fonts are looked up and cached on first use, for every size; do it now, so that the leak check
    // does not take those caches for leaks of the first input that needs them.
    for (int size = 8; size < 8 + 32; ++size) {
        LyricLayoutInput input;
        input.font = QFont(QStringLiteral("Noto Sans CJK JP"));
        input.font.setPixelSize(size);
        input.font.setWeight(QFont::Bold);
        input.segments = segmentsOf(QStringLiteral("Aa|夢/夢^ゆめ|ก"));
        input.width = 10;
        layoutLyricLine(input);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    LyricLayoutInput input;
    input.width = double((data[0] << 8) | data[1]) / 16.0;
    const uint8_t flags = data[2];
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(8 + (flags & 0x1f));
    font.setWeight(QFont::Bold);
    input.font = font;
    input.alignment = (flags & 0x20) ? Qt::AlignHCenter : (flags & 0x40) ? Qt::AlignRight : Qt::AlignLeft;
    input.ruby = (flags & 0x80) == 0;
    input.segments = segmentsOf(QString::fromUtf8(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3)));
    check(input);
    return 0;
}
