// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one display frame of the current lyric line: writing the lyric time and moving the fill edges in
// the paint node. Layout and rasterisation, which happen once per line, are measured for comparison.
// Runs on the offscreen platform (software scene graph) unless QT_QPA_PLATFORM says otherwise.
#include "interface/learn/store/mergeanalysis.h"
#include "interface/learn/store/sampleanalysis.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyricview/lyricline.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGNode>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Reaches the paint-node update the scene graph would call.
class FrameLine : public vell::LyricLine
{
public:
    using vell::LyricLine::LyricLine;
    QSGNode *frame(QSGNode *node) { return updatePaintNode(node, nullptr); }
};

constexpr double lineStart = 10.0;
constexpr double segmentLength = 0.35;
constexpr int segmentCount = 12;

QList<vell::LyricSegment> twelveSyllables()
{
    const QStringList texts { u"「き"_s, u"み"_s, u"の "_s, u"こ"_s, u"え"_s, u"が "_s, u"き"_s, u"こ"_s, u"え"_s,
        u"る "_s, u"よ"_s, u"る」"_s };
    QList<vell::LyricSegment> segs;
    double a = lineStart;
    for (const QString &text : texts) {
        segs.append({ text, a, a + segmentLength, {} });
        a += segmentLength;
    }
    return segs;
}

// The demo song's timed lines, plain or with the sample analysis merged.
QList<vell::TimedLine> demoLines(bool analysed)
{
    QList<vell::TimedLine> lines = vell::buildTimedLines(vell::parseLrc(vell::demoSongLrc()).lines);
    return analysed ? vell::mergeAnalysis(lines, vell::sampleAnalysis()) : lines;
}

// A timed line as the stage hands it to its line item.
QList<vell::LyricSegment> lyricSegments(const vell::TimedLine &line)
{
    QList<vell::LyricSegment> segs;
    for (const vell::TimedSeg &seg : line.segs) {
        vell::LyricSegment out { seg.text, seg.a, seg.b, {} };
        for (const vell::PlacedPart &p : vell::segmentParts(seg))
            out.parts.append({ p.text, p.ruby, p.ps, p.pl });
        segs.append(out);
    }
    return segs;
}

QList<vell::LyricSpan> lyricSpans(const vell::TimedLine &line)
{
    QList<vell::LyricSpan> spans;
    for (const vell::Span &span : line.spans)
        spans.append({ span.a, span.b, span.k });
    return spans;
}

// A line item in the stage's bold 44 px lyric type, 1000 px wide, centred.
FrameLine *makeLine(QQuickItem *parent, const QList<vell::LyricSegment> &segs, const QList<vell::LyricSpan> &spans)
{
    auto *line = new FrameLine(parent);
    QFont font(u"Noto Sans CJK JP"_s);
    font.setPixelSize(44);
    font.setWeight(QFont::Bold);
    line->setFont(font);
    line->setWidth(1000);
    line->setHorizontalAlignment(vell::LyricLine::AlignHCenter);
    line->setSegments(segs);
    line->setSpans(spans);
    return line;
}

// One current line, laid out and drawn once.
struct Fixture {
    Fixture(const QList<vell::LyricSegment> &segs, const QList<vell::LyricSpan> &spans = {})
    {
        window.resize(1100, 300);
        line = makeLine(window.contentItem(), segs, spans);
        line->setFill(vell::LyricLine::Fill::Current);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was never exposed");
        line->layout();
        node = line->frame(nullptr);
    }
    ~Fixture() { delete node; }
    QQuickWindow window;
    FrameLine *line = nullptr;
    QSGNode *node = nullptr;
};

Fixture *fixture = nullptr;

// Lyric times of consecutive 60 Hz frames across the line, so that some edge moves on every frame.
double frameTime(int64_t frame)
{
    const double span = segmentCount * segmentLength;
    return lineStart + std::fmod(double(frame) / 60.0, span);
}

void BM_FramePerFrame(benchmark::State &state)
{
    const int layouts = fixture->line->layoutCount();
    const int rasters = fixture->line->rasterCount();
    int64_t frame = 0;
    for (auto _ : state) {
        fixture->line->setTime(frameTime(frame++));
        fixture->node = fixture->line->frame(fixture->node);
        benchmark::DoNotOptimize(fixture->node);
    }
    // Both stay 0: frames neither lay out nor rasterise.
    state.counters["layouts"] = fixture->line->layoutCount() - layouts;
    state.counters["rasters"] = fixture->line->rasterCount() - rasters;
}
BENCHMARK(BM_FramePerFrame);

void BM_SetTimeOnly(benchmark::State &state)
{
    int64_t frame = 0;
    for (auto _ : state)
        fixture->line->setTime(frameTime(frame++));
}
BENCHMARK(BM_SetTimeOnly);

void BM_Layout(benchmark::State &state)
{
    vell::LyricLayoutInput input;
    input.segments = twelveSyllables();
    input.font = fixture->line->font();
    input.width = 400; // wraps, so the balancing search runs
    for (auto _ : state)
        benchmark::DoNotOptimize(vell::layoutLyricLine(input));
}
BENCHMARK(BM_Layout);

// One unbroken word far wider than the line, broken between characters: time grows with its length.
void BM_LayoutLongWord(benchmark::State &state)
{
    QString word;
    for (int64_t i = 0; i < state.range(0); ++i)
        word.append(QChar(u'a' + char16_t(i * 7 % 26)));
    vell::LyricLayoutInput input;
    input.segments = { { word, 0, 1, {} } };
    input.font = fixture->line->font();
    input.width = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(vell::layoutLyricLine(input));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutLongWord)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_Rasterise(benchmark::State &state)
{
    bool flip = false;
    for (auto _ : state) {
        fixture->line->setSungColor(flip ? QColor(u"#ff6b9a"_s) : QColor(u"#ff6b9b"_s));
        flip = !flip;
        fixture->node = fixture->line->frame(fixture->node);
    }
}
BENCHMARK(BM_Rasterise);

// The same with the overlay's outline shadows, which blur a mask of the text.
void BM_RasteriseWithOutline(benchmark::State &state)
{
    fixture->line->setShadowColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    bool flip = false;
    for (auto _ : state) {
        fixture->line->setSungColor(flip ? QColor(u"#ff6b9a"_s) : QColor(u"#ff6b9b"_s));
        flip = !flip;
        fixture->node = fixture->line->frame(fixture->node);
    }
    fixture->line->setShadowColor(Qt::transparent);
}
BENCHMARK(BM_RasteriseWithOutline);

// The demo song's second line as the stage draws it: its own 15 units, or analysed (7 tokens, readings
// over 目 and 湯気, a grammar mark). An analysed frame should cost no more than 1.2 times a plain one.
struct DemoFixture : Fixture {
    explicit DemoFixture(const vell::TimedLine &l)
        : Fixture(lyricSegments(l), lyricSpans(l))
        , start(l.start)
        , end(l.end)
    { }
    double start = 0, end = 0;
};

DemoFixture *plainDemo = nullptr;
DemoFixture *analysedDemo = nullptr;

void demoFrames(benchmark::State &state, DemoFixture *f)
{
    const int layouts = f->line->layoutCount();
    const int rasters = f->line->rasterCount();
    int64_t frame = 0;
    for (auto _ : state) {
        f->line->setTime(f->start + std::fmod(double(frame++) / 60.0, f->end - f->start));
        f->node = f->line->frame(f->node);
        benchmark::DoNotOptimize(f->node);
    }
    state.counters["layouts"] = f->line->layoutCount() - layouts;
    state.counters["rasters"] = f->line->rasterCount() - rasters;
}

void BM_DemoLinePlain(benchmark::State &state)
{
    demoFrames(state, plainDemo);
}
BENCHMARK(BM_DemoLinePlain);

void BM_DemoLineAnalysed(benchmark::State &state)
{
    demoFrames(state, analysedDemo);
}
BENCHMARK(BM_DemoLineAnalysed);

// The whole demo song sung at 60 frames per second, plain or analysed (the sample's tokens,
// readings and marks on every line): each line laid out once, the current one filled frame by
// frame, the one before set to sung at each line change. One iteration sings the song once.
struct SongFixture {
    explicit SongFixture(bool analysed)
    {
        window.resize(1100, 800);
        for (const vell::TimedLine &l : demoLines(analysed))
            lines.append({ makeLine(window.contentItem(), lyricSegments(l), lyricSpans(l)), nullptr, l.start, l.end });
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was never exposed");
        for (Line &l : lines) {
            l.item->layout();
            l.node = l.item->frame(nullptr);
        }
    }
    ~SongFixture()
    {
        for (Line &l : lines)
            delete l.node;
    }
    struct Line {
        FrameLine *item;
        QSGNode *node;
        double start, end;
    };
    QQuickWindow window;
    QList<Line> lines;
};

SongFixture *plainSong = nullptr;
SongFixture *analysedSong = nullptr;

void songFrames(benchmark::State &state, SongFixture *f)
{
    int layouts = 0, rasters = 0;
    for (const SongFixture::Line &l : f->lines) {
        layouts -= l.item->layoutCount();
        rasters -= l.item->rasterCount();
    }
    const double from = f->lines.first().start;
    const double to = f->lines.last().end;
    int64_t frames = 0;
    for (auto _ : state) {
        for (SongFixture::Line &l : f->lines) {
            l.item->setFill(vell::LyricLine::Fill::Future);
            l.node = l.item->frame(l.node);
        }
        qsizetype current = -1;
        for (double t = from; t < to; t += 1.0 / 60.0, ++frames) {
            qsizetype now = current;
            while (now + 1 < f->lines.size() && f->lines.at(now + 1).start <= t)
                ++now;
            if (now != current) {
                if (current >= 0) {
                    SongFixture::Line &before = f->lines[current];
                    before.item->setFill(vell::LyricLine::Fill::Past);
                    before.node = before.item->frame(before.node);
                }
                f->lines[now].item->setFill(vell::LyricLine::Fill::Current);
                current = now;
            }
            SongFixture::Line &line = f->lines[current];
            line.item->setTime(t);
            line.node = line.item->frame(line.node);
            benchmark::DoNotOptimize(line.node);
        }
    }
    for (const SongFixture::Line &l : f->lines) {
        layouts += l.item->layoutCount();
        rasters += l.item->rasterCount();
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.counters["layouts"] = layouts;
    state.counters["rasters"] = rasters;
}

void BM_DemoSongPlain(benchmark::State &state)
{
    songFrames(state, plainSong);
}
BENCHMARK(BM_DemoSongPlain)->Unit(benchmark::kMillisecond);

void BM_DemoSongAnalysed(benchmark::State &state)
{
    songFrames(state, analysedSong);
}
BENCHMARK(BM_DemoSongAnalysed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f(twelveSyllables());
    fixture = &f;
    DemoFixture plain(demoLines(false)[1]);
    DemoFixture analysed(demoLines(true)[1]);
    plainDemo = &plain;
    analysedDemo = &analysed;
    SongFixture plainWhole(false);
    SongFixture analysedWhole(true);
    plainSong = &plainWhole;
    analysedSong = &analysedWhole;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plainDemo = analysedDemo = nullptr;
    plainSong = analysedSong = nullptr;
    fixture = nullptr;
    return 0;
}
