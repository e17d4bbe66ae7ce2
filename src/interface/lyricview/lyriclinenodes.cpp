// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-graph side of the lyric line: the texture that holds the line sung and unsung, the nodes that
// draw it (one per row, or a pair per run split at the fill edge), the marks and the token highlight.
#include "interface/lyricview/lyricfill.h"
#include "interface/lyricview/lyricline.h"
#include "interface/lyricview/outline.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

using namespace Qt::StringLiterals;

namespace vell {

namespace {

// One band of a run (its base text or its reading) split at the fill edge. The sung side is one node for
// what was sung when the band last settled plus one strip per frame since; the unsung side is one-texel
// slices just ahead of the edge and one node for the rest. A frame that moves the edge forward drops the
// slices it crossed and adds a strip: only those pixels are painted again, and under them is the sung band
// alone, as after a full repaint (a sung strip over the unsung text would tint the glyphs' soft edges).
struct FillBand {
    int top = 0, bottom = 0; // texel rows
    int edge = -1; // -1 before the first frame
    QSGImageNode *sung = nullptr;
    std::vector<QSGImageNode *> strips;
    std::deque<QSGImageNode *> slices; // slices[i] covers the texel column edge + i
    QSGImageNode *rest = nullptr;
};

// One run's share of the texture and the nodes that draw it. Coordinates are texels.
struct RunCell {
    int segment = 0;
    double ps = 0, pl = 1, from = 0, to = 1;
    int left = 0, right = 0;
    double baseX = 0, fillWidth = 0;
    double rubyX = 0, rubyWidth = 0;
    bool hasRuby = false;
    FillBand base;
    FillBand ruby; // empty rows when the run has no reading
};

// How the text is drawn: one node per row in one colour (lines that are not current), or a pair of nodes
// per run split at its fill edge (the current line).
enum class TextMode { None, SungRows, UnsungRows, Cells };

struct RowBand {
    int top = 0, bottom = 0;
};

// A transform node (always the identity) rather than a plain one: the software renderer keeps the state of
// transform nodes only, and children added later under a plain node would be drawn at the window origin.
class LineNode : public QSGTransformNode
{
public:
    ~LineNode() override
    {
        clear();
        clearHighlight();
    }

    void clearHighlight()
    {
        if (highlight) {
            removeChildNode(highlight);
            delete highlight;
            highlight = nullptr;
        }
        delete highlightTexture;
        highlightTexture = nullptr;
    }

    void clear()
    {
        clearText();
        if (marks) {
            removeChildNode(marks);
            delete marks;
            marks = nullptr;
        }
        cells.clear();
        rows.clear();
        delete texture;
        texture = nullptr;
    }

    // Drops the text nodes, keeping the texture, the cells' geometry and the marks.
    void clearText()
    {
        for (RunCell &cell : cells) {
            clearBand(cell.base);
            clearBand(cell.ruby);
        }
        for (QSGImageNode *node : rowNodes) {
            removeChildNode(node);
            delete node;
        }
        rowNodes.clear();
        mode = TextMode::None;
    }

    void drop(QSGImageNode *&node)
    {
        if (node) {
            removeChildNode(node);
            delete node;
            node = nullptr;
        }
    }

    void clearBand(FillBand &band)
    {
        drop(band.sung);
        drop(band.rest);
        for (QSGImageNode *node : band.strips)
            drop(node);
        for (QSGImageNode *node : band.slices)
            drop(node);
        band.strips.clear();
        band.slices.clear();
        band.edge = -1;
    }

    QSGTexture *texture = nullptr;
    quint64 serial = 0;
    double dpr = 1;
    int originX = 0; // item device-pixel column of texel 0
    int width = 0;
    int bandHeight = 0;
    bool hasMarks = false;
    QSGImageNode *marks = nullptr;
    std::vector<RunCell> cells;
    std::vector<RowBand> rows;
    std::vector<QSGImageNode *> rowNodes;
    TextMode mode = TextMode::None;
    // The token backgrounds under everything else; drawn again only when the highlight changes.
    QSGImageNode *highlight = nullptr;
    QSGTexture *highlightTexture = nullptr;
    quint64 highlightSerial = 0;
    double highlightDpr = 0;
};

enum Band { Sung = 0, Unsung = 1, Marks = 2 };

double cellFill(const RunCell &cell, double p)
{
    return runFill(p, cell.ps, cell.pl, cell.from, cell.to);
}

void place(const LineNode &line, QSGImageNode *node, int x0, int x1, int y0, int y1, Band band)
{
    const double dpr = line.dpr;
    node->setRect(QRectF((x0 + line.originX) / dpr, y0 / dpr, (x1 - x0) / dpr, (y1 - y0) / dpr));
    node->setSourceRect(QRectF(x0, y0 + band * line.bandHeight, x1 - x0, y1 - y0));
}

struct MarkBar {
    int row = 0;
    double left = 0, right = 0;
    int lane = 0;
    bool grammar = false;
};

constexpr int MaxMarkLanes = 3;

// Underline pieces per row, each span on its own lane where spans overlap.
std::vector<MarkBar> markBars(const LyricLayout &layout, const QList<LyricSpan> &spans, int segmentCount)
{
    QList<LyricSpan> sorted = spans;
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const LyricSpan &a, const LyricSpan &b) { return a.from < b.from; });
    std::vector<int> laneEnds;
    std::vector<MarkBar> bars;
    for (const LyricSpan &span : sorted) {
        const int from = std::max(0, span.from);
        const int to = std::min(segmentCount - 1, span.to);
        if (from > to)
            continue;
        int lane = 0;
        while (lane < int(laneEnds.size()) && laneEnds[size_t(lane)] >= from)
            ++lane;
        // Past a few lanes the marks would run into the row below: further overlaps share the last.
        lane = std::min(lane, MaxMarkLanes - 1);
        if (lane == int(laneEnds.size()))
            laneEnds.push_back(to);
        else
            laneEnds[size_t(lane)] = std::max(laneEnds[size_t(lane)], to);
        for (int r = 0; r < layout.rows.size(); ++r) {
            const LayoutRow &row = layout.rows[r];
            MarkBar bar { r, 0, 0, lane, span.kind == u"g"_s };
            bool any = false;
            for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
                const LyricRun &run = layout.runs[i];
                if (run.segment < from || run.segment > to)
                    continue;
                bar.left = any ? std::min(bar.left, run.x) : run.x;
                bar.right = any ? std::max(bar.right, run.x + run.inkRight) : run.x + run.inkRight;
                any = true;
            }
            if (any && bar.right > bar.left)
                bars.push_back(bar);
        }
    }
    return bars;
}

struct MarkGeometry {
    double top = 0; // texel rows
    double thickness = 0;
};

MarkGeometry markGeometry(const LyricLayout &layout, const MarkBar &bar, double dpr)
{
    const double px = layout.pixelSize;
    const double y = layout.rows[bar.row].baseline + 0.14 * px + bar.lane * 0.16 * px;
    return { std::round(y * dpr), std::max(1.0, std::round((bar.grammar ? 0.07 : 0.08) * px * dpr)) };
}

// Slices kept ahead of the edge, and strips gathered behind it before the band settles again: each settling
// paints the whole band once, each node more costs every frame a little.
constexpr int kSlices = 24;
constexpr int kStrips = 16;

QSGImageNode *bandNode(LineNode &line, QQuickWindow *window, int x0, int x1, const FillBand &band, Band colour)
{
    QSGImageNode *node = window->createImageNode();
    node->setTexture(line.texture);
    node->setOwnsTexture(false);
    node->setFiltering(QSGTexture::Nearest);
    place(line, node, x0, x1, band.top, band.bottom, colour);
    line.appendChildNode(node);
    return node;
}

// The band drawn anew at the edge: sung up to it, slices ahead of it while it is filling.
void settle(LineNode &line, QQuickWindow *window, const RunCell &cell, FillBand &band, int edge)
{
    line.clearBand(band);
    band.edge = edge;
    if (edge > cell.left)
        band.sung = bandNode(line, window, cell.left, edge, band, Sung);
    if (edge >= cell.right)
        return;
    int restFrom = edge;
    if (edge > cell.left) {
        restFrom = std::min(cell.right, edge + kSlices);
        for (int x = edge; x < restFrom; ++x)
            band.slices.push_back(bandNode(line, window, x, x + 1, band, Unsung));
    }
    if (restFrom < cell.right)
        band.rest = bandNode(line, window, restFrom, cell.right, band, Unsung);
}

void moveEdge(LineNode &line, QQuickWindow *window, const RunCell &cell, FillBand &band, int edge)
{
    if (edge == band.edge)
        return;
    const int gained = edge - band.edge;
    const bool inSlices = band.edge >= 0 && gained > 0 && gained <= int(band.slices.size());
    if (!inSlices || edge >= cell.right || int(band.strips.size()) >= kStrips) {
        settle(line, window, cell, band, edge);
        return;
    }
    for (int i = 0; i < gained; ++i) {
        line.drop(band.slices.front());
        band.slices.pop_front();
    }
    band.strips.push_back(bandNode(line, window, band.edge, edge, band, Sung));
    band.edge = edge;
}

} // namespace

QSGNode *LyricLine::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *line = static_cast<LineNode *>(oldNode);
    if (m_layoutDirty)
        return line;
    if (m_layout.runs.isEmpty() || !window()) {
        delete line;
        return nullptr;
    }
    const double dpr = window()->effectiveDevicePixelRatio();
    if (!line)
        line = new LineNode;

    if (line->serial != m_rasterSerial || line->dpr != dpr) {
        line->clear();
        line->serial = m_rasterSerial;
        line->dpr = dpr;
        const LyricLayout &layout = m_layout;
        const std::vector<MarkBar> bars = markBars(layout, m_spans, int(m_segments.size()));

        double maxX = 0, bottom = layout.height;
        for (int i = 0; i < layout.runs.size(); ++i) {
            const LyricRun &run = layout.runs[i];
            maxX = i == 0 ? run.x + run.advance : std::max(maxX, run.x + run.advance);
        }
        for (const MarkBar &bar : bars) {
            const MarkGeometry g = markGeometry(layout, bar, dpr);
            bottom = std::max(bottom, (g.top + g.thickness) / dpr);
        }
        // Room for glyphs that reach past their advance (italics, overhanging accents).
        const int pad = int(std::ceil(0.25 * layout.pixelSize * dpr));
        line->originX = textureOrigin(layout, dpr);
        line->width = int(std::ceil(maxX * dpr)) + pad - line->originX;
        line->bandHeight = int(std::ceil(bottom * dpr));
        line->hasMarks = !bars.empty();
        const int bands = line->hasMarks ? 3 : 2;

        auto drawText = [&](QPainter &painter, int bandTop, const QColor &color) {
            painter.save();
            painter.translate(-line->originX, bandTop);
            painter.scale(dpr, dpr);
            painter.setPen(color);
            for (const LyricRun &run : layout.runs) {
                const LayoutRow &row = layout.rows[run.row];
                painter.setFont(layout.baseFont);
                painter.drawText(QPointF(run.baseX, row.baseline), run.text);
                if (!run.ruby.isEmpty()) {
                    painter.setFont(layout.rubyFont);
                    painter.drawText(QPointF(run.rubyX, row.rubyBaseline), run.ruby);
                }
            }
            painter.restore();
        };
        QImage shadow;
        if (m_shadow.alpha() > 0) {
            QImage mask(line->width, line->bandHeight, QImage::Format_Alpha8);
            mask.fill(0);
            QPainter painter(&mask);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            drawText(painter, 0, Qt::black);
            painter.end();
            shadow = outlineShadow(mask, m_shadow, dpr);
        }

        QImage image(line->width, line->bandHeight * bands, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            for (const Band band : { Sung, Unsung }) {
                if (!shadow.isNull())
                    painter.drawImage(QPoint(0, band * line->bandHeight), shadow);
                drawText(painter, band * line->bandHeight, band == Sung ? m_sung : m_unsung);
            }
            if (line->hasMarks) {
                painter.translate(-line->originX, Marks * line->bandHeight);
                painter.setPen(Qt::NoPen);
                for (const MarkBar &bar : bars) {
                    const MarkGeometry g = markGeometry(layout, bar, dpr);
                    const double left = std::round(bar.left * dpr);
                    const double right = std::round(bar.right * dpr);
                    if (!bar.grammar) {
                        painter.fillRect(QRectF(left, g.top, right - left, g.thickness), m_phrase);
                        continue;
                    }
                    painter.setBrush(m_grammar);
                    for (double x = left; x + g.thickness <= right + 0.5; x += 2 * g.thickness)
                        painter.drawEllipse(QRectF(x, g.top, g.thickness, g.thickness));
                }
            }
        }
        line->texture = window()->createTextureFromImage(image);
        ++m_rasterCount;

        for (int r = 0; r < layout.rows.size(); ++r) {
            const LayoutRow &row = layout.rows[r];
            const int top = r == 0 ? 0 : int(std::lround(row.top * dpr));
            const int rowBottom
                = r + 1 == layout.rows.size() ? line->bandHeight : int(std::lround((row.top + row.height) * dpr));
            for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
                const LyricRun &run = layout.runs[i];
                RunCell cell;
                cell.segment = run.segment;
                cell.ps = run.ps;
                cell.pl = run.pl;
                cell.from = run.from;
                cell.to = run.to;
                cell.left = i == row.firstRun ? 0 : int(std::lround(run.x * dpr)) - line->originX;
                cell.right = i + 1 == row.firstRun + row.runCount
                    ? line->width
                    : int(std::lround(layout.runs[i + 1].x * dpr)) - line->originX;
                const int rubyBottom = run.ruby.isEmpty() ? top : int(std::lround(row.textTop * dpr));
                cell.base.top = rubyBottom;
                cell.base.bottom = rowBottom;
                cell.ruby.top = top;
                cell.ruby.bottom = rubyBottom;
                cell.baseX = run.baseX * dpr - line->originX;
                cell.fillWidth = run.fillWidth * dpr;
                cell.rubyX = run.rubyX * dpr - line->originX;
                cell.rubyWidth = run.rubyWidth * dpr;
                cell.hasRuby = !run.ruby.isEmpty();
                line->cells.push_back(cell);
            }
            line->rows.push_back({ top, rowBottom });
        }
    }

    const TextMode mode = m_fill == Fill::Current ? TextMode::Cells
        : m_fill == Fill::Past                    ? TextMode::SungRows
                                                  : TextMode::UnsungRows;
    if (mode != line->mode) {
        line->clearText();
        line->mode = mode;
        auto imageNode = [&] {
            QSGImageNode *node = window()->createImageNode();
            node->setTexture(line->texture);
            node->setOwnsTexture(false);
            node->setFiltering(QSGTexture::Nearest);
            line->appendChildNode(node);
            return node;
        };
        if (mode != TextMode::Cells) {
            for (const RowBand &row : line->rows) {
                QSGImageNode *node = imageNode();
                place(*line, node, 0, line->width, row.top, row.bottom, mode == TextMode::SungRows ? Sung : Unsung);
                line->rowNodes.push_back(node);
            }
        }
    }

    const bool marksShown = line->hasMarks && m_marksVisible;
    if (marksShown != (line->marks != nullptr)) {
        if (marksShown) {
            line->marks = window()->createImageNode();
            line->marks->setTexture(line->texture);
            line->marks->setOwnsTexture(false);
            line->marks->setFiltering(QSGTexture::Nearest);
            place(*line, line->marks, 0, line->width, 0, line->bandHeight, Marks);
            line->prependChildNode(line->marks);
        } else {
            line->removeChildNode(line->marks);
            delete line->marks;
            line->marks = nullptr;
        }
    }

    if (line->highlightSerial != m_highlightSerial || line->highlightDpr != dpr) {
        line->highlightSerial = m_highlightSerial;
        line->highlightDpr = dpr;
        line->clearHighlight();
        const QList<QRectF> rects = m_highlightColor.alpha() > 0 ? highlightRects() : QList<QRectF>();
        QRectF bounds;
        for (const QRectF &r : rects)
            bounds |= r;
        if (!bounds.isEmpty()) {
            const QRect device(int(std::floor(bounds.left() * dpr)), int(std::floor(bounds.top() * dpr)),
                int(std::ceil(bounds.width() * dpr)) + 1, int(std::ceil(bounds.height() * dpr)) + 1);
            QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_highlightColor);
            painter.translate(-device.topLeft());
            painter.scale(dpr, dpr);
            const double radius = std::min(6.0, 0.2 * m_layout.pixelSize);
            for (const QRectF &r : rects)
                painter.drawRoundedRect(r, radius, radius);
            painter.end();
            line->highlightTexture = window()->createTextureFromImage(image);
            line->highlight = window()->createImageNode();
            line->highlight->setTexture(line->highlightTexture);
            line->highlight->setOwnsTexture(false);
            line->highlight->setFiltering(QSGTexture::Nearest);
            line->highlight->setRect(
                QRectF(device.left() / dpr, device.top() / dpr, device.width() / dpr, device.height() / dpr));
            line->highlight->setSourceRect(QRectF(QPointF(0, 0), device.size()));
            line->prependChildNode(line->highlight);
        }
    }

    // The per-frame part: move the fill edges that changed.
    if (line->mode != TextMode::Cells)
        return line;
    QQuickWindow *win = window();
    for (RunCell &cell : line->cells) {
        const double local = cellFill(cell, m_progress[size_t(cell.segment)]);
        moveEdge(*line, win, cell, cell.base, edgeAt(local, cell.left, cell.right, cell.baseX, cell.fillWidth));
        if (cell.hasRuby)
            moveEdge(*line, win, cell, cell.ruby, edgeAt(local, cell.left, cell.right, cell.rubyX, cell.rubyWidth));
    }
    return line;
}

} // namespace vell
