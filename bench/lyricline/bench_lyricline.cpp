// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one display frame of the current lyric line: writing the lyric time and moving the fill edges in
// the paint node. Layout and rasterisation, which happen once per line, are measured for comparison.
// Runs on the offscreen platform (software scene graph) unless QT_QPA_PLATFORM says otherwise.
#include "interface/learn/view/lyricline.h"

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

struct Fixture {
    Fixture()
    {
        window.resize(1100, 300);
        line = new FrameLine(window.contentItem());
        QFont font(u"Noto Sans CJK JP"_s);
        font.setPixelSize(44);
        font.setWeight(QFont::Bold);
        line->setFont(font);
        line->setWidth(1000);
        line->setHorizontalAlignment(vell::LyricLine::AlignHCenter);
        line->setSegments(twelveSyllables());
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    fixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
