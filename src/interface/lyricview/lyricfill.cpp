// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricfill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {

// Maps a part's progress to texel columns. runFill() narrows it to the run's own share, edgeKeys()
// turns that into unclamped edges for base text and reading, and edgeAt() gives an edge held
// inside its cell.
int edgeAt(double local, int left, int right, double x, double width)
{
    if (local <= 0)
        return left;
    if (local >= 1)
        return right;
    return std::clamp(int(std::lround(x + local * width)), left, right);
}

double runFill(double p, double ps, double pl, double from, double to)
{
    const double q = partProgress(p, ps, pl);
    if (to <= from)
        return q > from ? 1.0 : 0.0;
    // With `from` 0.5 and `to` 1, a part progress of 0.75 gives 0.5.
    return std::clamp((q - from) / (to - from), 0.0, 1.0);
}

int textureOrigin(const LyricLayout &layout, double dpr)
{
    double minX = 0;
    for (int i = 0; i < layout.runs.size(); ++i)
        minX = i == 0 ? layout.runs[i].x : std::min(minX, layout.runs[i].x);
    // At pixel size 40 and ratio 2, a quarter of the size leaves 20 texels on the left.
    return int(std::floor(minX * dpr)) - int(std::ceil(0.25 * layout.pixelSize * dpr));
}

std::pair<int, int> edgeKeys(const LyricRun &run, double p, int originX, double dpr)
{
    const double local = runFill(p, run.ps, run.pl, run.from, run.to);
    if (local <= 0)
        return { std::numeric_limits<int>::min(), std::numeric_limits<int>::min() };
    if (local >= 1)
        return { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };
    const double baseX = run.baseX * dpr - originX;
    const double rubyX = run.rubyX * dpr - originX;
    return { int(std::lround(baseX + local * (run.fillWidth * dpr))),
        int(std::lround(rubyX + local * (run.rubyWidth * dpr))) };
}

} // namespace vell
