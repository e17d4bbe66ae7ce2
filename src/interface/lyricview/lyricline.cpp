// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricline.h"
#include "interface/lyricview/outline.h"

#include <QJSValue>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace vell {

namespace {

QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

LyricSegment segmentFromVariant(const QVariant &value)
{
    const QVariantMap map = plain(value).toMap();
    LyricSegment seg;
    seg.text = map.value(u"text"_s).toString();
    seg.a = map.value(u"a"_s).toDouble();
    seg.b = map.value(u"b"_s).toDouble();
    const QVariantList parts = plain(map.value(u"parts"_s)).toList();
    for (const QVariant &p : parts) {
        const QVariantMap part = plain(p).toMap();
        seg.parts.append(LyricPart { part.value(u"text"_s).toString(), part.value(u"ruby"_s).toString(),
            part.value(u"ps"_s, 0.0).toDouble(), part.value(u"pl"_s, 1.0).toDouble() });
    }
    return seg;
}

// One run's share of the texture and the nodes that draw it. Coordinates are texels; the base text and its
// reading each have a sung node left of the fill edge and an unsung node right of it.
struct RunCell {
    int segment = 0;
    double ps = 0, pl = 1, from = 0, to = 1;
    int left = 0, right = 0;
    int top = 0, rubyBottom = 0, bottom = 0; // rubyBottom == top when the run has no reading
    double baseX = 0, fillWidth = 0;
    double rubyX = 0, rubyWidth = 0;
    QSGImageNode *sung = nullptr;
    QSGImageNode *unsung = nullptr;
    QSGImageNode *rubySung = nullptr;
    QSGImageNode *rubyUnsung = nullptr;
    bool hasRuby = false;
    int baseEdge = -1;
    int rubyEdge = -1;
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
            for (QSGImageNode **node : { &cell.sung, &cell.unsung, &cell.rubySung, &cell.rubyUnsung }) {
                if (*node) {
                    removeChildNode(*node);
                    delete *node;
                    *node = nullptr;
                }
            }
            cell.baseEdge = cell.rubyEdge = -1;
        }
        for (QSGImageNode *node : rowNodes) {
            removeChildNode(node);
            delete node;
        }
        rowNodes.clear();
        mode = TextMode::None;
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
    return std::clamp((q - from) / (to - from), 0.0, 1.0);
}

double runFill(const RunCell &cell, double p)
{
    return runFill(p, cell.ps, cell.pl, cell.from, cell.to);
}

// Device-pixel column of the texture's first texel, in item coordinates. Room is left for glyphs that reach
// past their advance (italics, overhanging accents).
int textureOrigin(const LyricLayout &layout, double dpr)
{
    double minX = 0;
    for (int i = 0; i < layout.runs.size(); ++i)
        minX = i == 0 ? layout.runs[i].x : std::min(minX, layout.runs[i].x);
    return int(std::floor(minX * dpr)) - int(std::ceil(0.25 * layout.pixelSize * dpr));
}

// Where a run's fill edges fall, as the paint node places them (before clamping to the cell): one key for
// the base text and one for the reading. A fill that has not started or has ended is a key of its own.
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
        if (lane == int(laneEnds.size()))
            laneEnds.push_back(to);
        else
            laneEnds[size_t(lane)] = to;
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

} // namespace

LyricLine::LyricLine(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    m_font.setPixelSize(30);
    m_font.setWeight(QFont::Bold);
}

void LyricLine::setTokensInteractive(bool on)
{
    if (on == m_interactive)
        return;
    m_interactive = on;
    setAcceptHoverEvents(on);
    setAcceptedMouseButtons(on ? Qt::LeftButton : Qt::NoButton);
    if (!on)
        hoverAt(std::nullopt);
    Q_EMIT tokensInteractiveChanged();
}

void LyricLine::setLineCursor(Qt::CursorShape shape)
{
    if (shape == m_lineCursor)
        return;
    m_lineCursor = shape;
    if (m_hovered < 0 && m_interactive)
        setCursor(shape);
    Q_EMIT lineCursorChanged();
}

void LyricLine::setHighlightSegment(int segment)
{
    if (segment == m_highlight)
        return;
    m_highlight = segment;
    ++m_highlightSerial;
    update();
    Q_EMIT highlightChanged();
}

void LyricLine::setHighlightColor(const QColor &color)
{
    if (color == m_highlightColor)
        return;
    m_highlightColor = color;
    ++m_highlightSerial;
    update();
    Q_EMIT highlightChanged();
}

bool LyricLine::isToken(int segment) const
{
    return segment >= 0 && segment < m_segments.size() && !m_segments[segment].parts.isEmpty();
}

QList<int> LyricLine::highlightGroup() const
{
    if (!isToken(m_highlight))
        return {};
    QList<int> group { m_highlight };
    for (const LyricSpan &span : m_spans) {
        if (span.from > m_highlight || span.to < m_highlight)
            continue;
        for (int s = std::max(0, span.from); s <= span.to && s < m_segments.size(); ++s)
            if (isToken(s) && !group.contains(s))
                group.append(s);
    }
    std::sort(group.begin(), group.end());
    return group;
}

QList<QRectF> LyricLine::highlightRects()
{
    ensureLayout();
    QList<QRectF> rects;
    for (const int segment : highlightGroup()) {
        for (const LayoutRow &row : std::as_const(m_layout.rows)) {
            double left = 0, right = 0;
            bool any = false;
            for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
                const LyricRun &run = m_layout.runs[i];
                if (run.segment != segment)
                    continue;
                left = any ? std::min(left, run.x) : run.x;
                right = any ? std::max(right, run.x + run.advance) : run.x + run.advance;
                any = true;
            }
            if (any && right > left)
                rects.append(QRectF(left, row.top, right - left, row.height));
        }
    }
    return rects;
}

int LyricLine::tokenAt(QPointF point)
{
    const int segment = segmentAt(point);
    return isToken(segment) ? segment : -1;
}

QRectF LyricLine::sceneRectOf(int segment)
{
    return mapRectToScene(segmentRect(segment));
}

void LyricLine::hoverAt(std::optional<QPointF> point)
{
    // The scene re-sends hover events under a resting pointer on every frame that changes anything; the
    // same point asks nothing new.
    if (point && m_hoverPoint && *point == *m_hoverPoint && !m_layoutDirty)
        return;
    m_hoverPoint = point;
    const bool inside = point.has_value() && m_interactive;
    const int segment = inside ? tokenAt(*point) : -1;
    const bool entered = inside != m_containsPointer;
    if (!entered && segment == m_hovered)
        return;
    if (inside)
        setCursor(segment >= 0 ? Qt::WhatsThisCursor : m_lineCursor);
    else
        unsetCursor();
    if (entered) {
        m_containsPointer = inside;
        Q_EMIT containsPointerChanged();
    }
    if (segment == m_hovered)
        return;
    const int before = m_hovered;
    m_hovered = segment;
    Q_EMIT hoveredSegmentChanged();
    if (before >= 0)
        Q_EMIT tokenExited(before);
    if (segment >= 0)
        Q_EMIT tokenEntered(segment, sceneRectOf(segment));
}

void LyricLine::hoverEnterEvent(QHoverEvent *event)
{
    hoverAt(event->position());
}

void LyricLine::hoverMoveEvent(QHoverEvent *event)
{
    hoverAt(event->position());
}

void LyricLine::hoverLeaveEvent(QHoverEvent *)
{
    hoverAt(std::nullopt);
}

void LyricLine::mousePressEvent(QMouseEvent *event)
{
    // Only a token takes the press; anywhere else the click belongs to the line around it.
    const int segment = m_interactive && event->button() == Qt::LeftButton ? tokenAt(event->position()) : -1;
    if (segment < 0) {
        event->ignore();
        return;
    }
    m_pressed = segment;
    event->accept();
}

void LyricLine::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed >= 0 && tokenAt(event->position()) == pressed)
        Q_EMIT tokenClicked(pressed, sceneRectOf(pressed));
}

void LyricLine::mouseUngrabEvent()
{
    m_pressed = -1;
}

LyricLine::~LyricLine() = default;

void LyricLine::setSegments(const QList<LyricSegment> &segments)
{
    if (segments == m_segments)
        return;
    m_segments = segments;
    invalidateLayout();
    updateProgress();
    Q_EMIT segmentsChanged();
}

QVariantList LyricLine::segmentsVariant() const
{
    QVariantList list;
    for (const LyricSegment &seg : m_segments) {
        QVariantMap map { { u"text"_s, seg.text }, { u"a"_s, seg.a }, { u"b"_s, seg.b } };
        if (!seg.parts.isEmpty()) {
            QVariantList parts;
            for (const LyricPart &part : seg.parts)
                parts.append(QVariantMap {
                    { u"text"_s, part.text }, { u"ruby"_s, part.ruby }, { u"ps"_s, part.ps }, { u"pl"_s, part.pl } });
            map.insert(u"parts"_s, parts);
        }
        list.append(map);
    }
    return list;
}

void LyricLine::setSegmentsVariant(const QVariantList &segments)
{
    QList<LyricSegment> list;
    list.reserve(segments.size());
    for (const QVariant &value : segments)
        list.append(segmentFromVariant(value));
    setSegments(list);
}

void LyricLine::setSpans(const QList<LyricSpan> &spans)
{
    if (spans == m_spans)
        return;
    m_spans = spans;
    invalidateRaster();
    Q_EMIT spansChanged();
}

QVariantList LyricLine::spansVariant() const
{
    QVariantList list;
    for (const LyricSpan &span : m_spans)
        list.append(QVariantMap { { u"from"_s, span.from }, { u"to"_s, span.to }, { u"kind"_s, span.kind } });
    return list;
}

void LyricLine::setSpansVariant(const QVariantList &spans)
{
    QList<LyricSpan> list;
    for (const QVariant &value : spans) {
        const QVariantMap map = plain(value).toMap();
        list.append(
            LyricSpan { map.value(u"from"_s).toInt(), map.value(u"to"_s).toInt(), map.value(u"kind"_s).toString() });
    }
    setSpans(list);
}

void LyricLine::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    invalidateLayout();
    Q_EMIT fontChanged();
}

void LyricLine::setLetterSpacing(qreal em)
{
    if (qFuzzyCompare(em, m_letterSpacing))
        return;
    m_letterSpacing = em;
    invalidateLayout();
    Q_EMIT letterSpacingChanged();
}

void LyricLine::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(lineHeight, m_lineHeight))
        return;
    m_lineHeight = lineHeight;
    invalidateLayout();
    Q_EMIT lineHeightChanged();
}

void LyricLine::setHorizontalAlignment(HAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    invalidateLayout();
    Q_EMIT horizontalAlignmentChanged();
}

void LyricLine::setSungColor(const QColor &color)
{
    if (color == m_sung)
        return;
    m_sung = color;
    invalidateRaster();
    Q_EMIT colorsChanged();
}

void LyricLine::setUnsungColor(const QColor &color)
{
    if (color == m_unsung)
        return;
    m_unsung = color;
    invalidateRaster();
    Q_EMIT colorsChanged();
}

void LyricLine::setPhraseColor(const QColor &color)
{
    if (color == m_phrase)
        return;
    m_phrase = color;
    invalidateRaster();
    Q_EMIT colorsChanged();
}

void LyricLine::setGrammarColor(const QColor &color)
{
    if (color == m_grammar)
        return;
    m_grammar = color;
    invalidateRaster();
    Q_EMIT colorsChanged();
}

void LyricLine::setShadowColor(const QColor &color)
{
    if (color == m_shadow)
        return;
    m_shadow = color;
    invalidateRaster();
    Q_EMIT colorsChanged();
}

void LyricLine::setRubyVisible(bool visible)
{
    if (visible == m_rubyVisible)
        return;
    m_rubyVisible = visible;
    invalidateLayout();
    Q_EMIT rubyVisibleChanged();
}

void LyricLine::setMarksVisible(bool visible)
{
    if (visible == m_marksVisible)
        return;
    m_marksVisible = visible;
    update();
    Q_EMIT marksVisibleChanged();
}

void LyricLine::setFill(Fill fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    updateProgress();
    update(); // the nodes change shape: rows for other lines, split runs for the current one
    Q_EMIT fillChanged();
}

void LyricLine::setTime(qreal time)
{
    if (time == m_time)
        return;
    m_time = time;
    if (m_fill == Fill::Current)
        updateProgress();
    Q_EMIT timeChanged();
}

double LyricLine::progress(int segment) const
{
    if (segment < 0 || size_t(segment) >= m_progress.size())
        return 0;
    return m_progress[size_t(segment)];
}

void LyricLine::updateProgress()
{
    const size_t n = size_t(m_segments.size());
    bool changed = m_progress.size() != n;
    m_progress.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double p = 0;
        if (m_fill == Fill::Past)
            p = 1;
        else if (m_fill == Fill::Current)
            p = segmentProgress(m_time, m_segments[qsizetype(i)].a, m_segments[qsizetype(i)].b);
        if (p != m_progress[i]) {
            m_progress[i] = p;
            changed = true;
        }
    }
    // A frame that would move no fill edge by a whole pixel is not asked for.
    if (changed && (m_fill != Fill::Current || edgesMoved()))
        update();
}

bool LyricLine::edgesMoved()
{
    if (m_layoutDirty || !window())
        return true;
    const double dpr = window()->effectiveDevicePixelRatio();
    const int originX = textureOrigin(m_layout, dpr);
    const bool fresh
        = m_edgeSerial != m_rasterSerial || m_edgeDpr != dpr || m_edgeKeys.size() != size_t(m_layout.runs.size());
    m_edgeSerial = m_rasterSerial;
    m_edgeDpr = dpr;
    m_edgeKeys.resize(size_t(m_layout.runs.size()));
    bool moved = fresh;
    for (qsizetype i = 0; i < m_layout.runs.size(); ++i) {
        const LyricRun &run = m_layout.runs[i];
        const double p = size_t(run.segment) < m_progress.size() ? m_progress[size_t(run.segment)] : 0.0;
        const std::pair<int, int> keys = edgeKeys(run, p, originX, dpr);
        if (keys != m_edgeKeys[size_t(i)]) {
            m_edgeKeys[size_t(i)] = keys;
            moved = true;
        }
    }
    return moved;
}

int LyricLine::rowCount()
{
    ensureLayout();
    return int(m_layout.rows.size());
}

int LyricLine::segmentAt(QPointF point)
{
    ensureLayout();
    return lyricSegmentAt(m_layout, point.x(), point.y());
}

QRectF LyricLine::rowRect(int row)
{
    ensureLayout();
    if (row < 0 || row >= m_layout.rows.size())
        return {};
    const LayoutRow &r = m_layout.rows[row];
    return QRectF(r.left, r.top, r.width, r.height);
}

QRectF LyricLine::segmentRect(int segment)
{
    ensureLayout();
    QRectF box;
    for (const LyricRun &run : std::as_const(m_layout.runs)) {
        if (run.segment != segment)
            continue;
        const LayoutRow &row = m_layout.rows[run.row];
        box |= QRectF(run.x, row.top, run.advance, row.height);
    }
    return box;
}

const LyricLayout &LyricLine::layout()
{
    ensureLayout();
    return m_layout;
}

void LyricLine::invalidateLayout()
{
    m_layoutDirty = true;
    polish();
}

void LyricLine::invalidateRaster()
{
    ++m_rasterSerial;
    update();
}

void LyricLine::ensureLayout()
{
    if (!m_layoutDirty)
        return;
    m_layoutDirty = false;
    LyricLayoutInput input;
    input.segments = m_segments;
    input.font = m_font;
    input.letterSpacing = m_letterSpacing;
    input.lineHeight = m_lineHeight;
    input.width = width();
    input.alignment = Qt::Alignment(int(m_alignment));
    input.ruby = m_rubyVisible;
    m_layout = layoutLyricLine(input);
    ++m_layoutCount;
    ++m_rasterSerial;
    ++m_highlightSerial;
    m_hoverPoint.reset();
    // May resize the item, which lays it out again at its new width.
    setImplicitSize(m_layout.naturalWidth, m_layout.height);
    update();
    Q_EMIT layoutChanged();
}

void LyricLine::updatePolish()
{
    ensureLayout();
}

void LyricLine::componentComplete()
{
    QQuickItem::componentComplete();
    // Its height known as soon as it is made: a list that places lines by their heights places a
    // new one right, instead of at no height until the next frame.
    ensureLayout();
}

void LyricLine::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        invalidateLayout();
}

void LyricLine::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged) {
        invalidateRaster();
    } else if (change == ItemSceneChange && value.window) {
        invalidateRaster();
        if (m_layoutDirty)
            polish();
    }
}

void LyricLine::releaseResources()
{
    // The texture belongs to the paint node, which the scene graph deletes; a new one is made on demand.
    ++m_rasterSerial;
    ++m_highlightSerial;
}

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
                cell.top = top;
                cell.bottom = rowBottom;
                cell.rubyBottom = run.ruby.isEmpty() ? top : int(std::lround(row.textTop * dpr));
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
        if (mode == TextMode::Cells) {
            for (RunCell &cell : line->cells) {
                cell.sung = imageNode();
                cell.unsung = imageNode();
                if (cell.hasRuby) {
                    cell.rubySung = imageNode();
                    cell.rubyUnsung = imageNode();
                }
            }
        } else {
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
    for (RunCell &cell : line->cells) {
        const double local = runFill(cell, m_progress[size_t(cell.segment)]);
        const int edge = edgeAt(local, cell.left, cell.right, cell.baseX, cell.fillWidth);
        if (edge != cell.baseEdge) {
            cell.baseEdge = edge;
            place(*line, cell.sung, cell.left, edge, cell.rubyBottom, cell.bottom, Sung);
            place(*line, cell.unsung, edge, cell.right, cell.rubyBottom, cell.bottom, Unsung);
        }
        if (cell.rubySung) {
            const int rubyEdge = edgeAt(local, cell.left, cell.right, cell.rubyX, cell.rubyWidth);
            if (rubyEdge != cell.rubyEdge) {
                cell.rubyEdge = rubyEdge;
                place(*line, cell.rubySung, cell.left, rubyEdge, cell.top, cell.rubyBottom, Sung);
                place(*line, cell.rubyUnsung, rubyEdge, cell.right, cell.top, cell.rubyBottom, Unsung);
            }
        }
    }
    return line;
}

} // namespace vell
