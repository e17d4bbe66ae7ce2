// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricline.h"
#include "interface/lyricview/lyricfill.h"

#include <QJSValue>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace vell {

namespace {

// Takes in what QML and C++ set on the line and answers each change with as little work as will
// show it. Changes to text, font, spacing, alignment or width mark the layout dirty and wait for a
// polish, colours and spans only raise the raster serial, and a change of time recomputes the
// progress per segment. The serials are the link to the paint node, which rebuilds what it holds
// when its own copy differs. The layout has to be clean before a frame can show anything new, so
// the geometry queries and the polish all go through ensureLayout.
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
    // The nested list and each entry in it are unwrapped separately, as either can be a QJSValue
    // of its own.
    const QVariantList parts = plain(map.value(u"parts"_s)).toList();
    for (const QVariant &p : parts) {
        const QVariantMap part = plain(p).toMap();
        // A part without ps and pl gets 0 and 1, so it fills over the whole token.
        seg.parts.append(LyricPart { part.value(u"text"_s).toString(), part.value(u"ruby"_s).toString(),
            part.value(u"ps"_s, 0.0).toDouble(), part.value(u"pl"_s, 1.0).toDouble() });
    }
    return seg;
}

} // namespace

LyricLine::LyricLine(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode for the item.
    setFlag(ItemHasContents);
    m_font.setPixelSize(30);
    m_font.setWeight(QFont::Bold);
}

LyricLine::~LyricLine() = default;

void LyricLine::setSegments(const QList<LyricSegment> &segments)
{
    if (segments == m_segments)
        return;
    m_segments = segments;
    invalidateLayout();
    // Runs after invalidateLayout, so edgesMoved sees the dirty flag and leaves the old runs
    // alone, and before the signal, so that listeners read progress for the new segments.
    updateProgress();
    Q_EMIT segmentsChanged();
}

QVariantList LyricLine::segmentsVariant() const
{
    QVariantList list;
    for (const LyricSegment &seg : m_segments) {
        QVariantMap map { { u"text"_s, seg.text }, { u"a"_s, seg.a }, { u"b"_s, seg.b } };
        // A plain segment gets no "parts" key; reading the map back gives an empty list again, so
        // the round trip compares equal.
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
    // Marks are painted into the texture but move no text, so the layout stays.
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
        // Indexes are stored as given: markBars clamps them to the segments and skips ranges left
        // empty, so spans may be set before their segments.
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
    // Marks have their own band in the texture and their own node, so hiding them needs a frame
    // but no new raster.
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
    // Compared exactly; whether a small step is worth a frame is decided later, in edgesMoved.
    if (time == m_time)
        return;
    m_time = time;
    // Future and Past do not depend on time. setFill recomputes progress, so a line that turns
    // Current catches up with the stored time.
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
    // A new count is a change in itself: added entries start at 0 and would compare equal for
    // unsung segments.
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

// Stores the edges it compares, so a second call with nothing changed returns false. Call it only
// when a true answer leads to update(), or that movement is lost.
bool LyricLine::edgesMoved()
{
    // A dirty layout still holds the old runs, and without a window there is no pixel ratio to
    // measure with.
    if (m_layoutDirty || !window())
        return true;
    const double dpr = window()->effectiveDevicePixelRatio();
    const int originX = textureOrigin(m_layout, dpr);
    // Keys from another raster, pixel ratio or run count cannot be compared, so the answer is true
    // even if the numbers happen to match.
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
            // The loop goes on after the first difference, because a key left old here would be
            // compared with the wrong frame next time.
            m_edgeKeys[size_t(i)] = keys;
            moved = true;
        }
    }
    return moved;
}

// Reading this can lay the line out, and so emit layoutChanged and change the implicit size.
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
    // Checked after the layout, which may have just changed the number of rows.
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
        // A segment broken over rows gets the box around all its runs: x 200 to 300 on a row from
        // 0 to 45 and x 0 to 80 on one from 45 to 90 give x 0 to 300, y 0 to 90. An unknown
        // segment gives a null rectangle.
        box |= QRectF(run.x, row.top, run.advance, row.height);
    }
    return box;
}

// The reference is to the member itself, so its contents change with the next layout.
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
    // A counter lets several changes before a frame end in one raster, and edgesMoved notices it
    // too.
    ++m_rasterSerial;
    update();
}

void LyricLine::ensureLayout()
{
    if (!m_layoutDirty)
        return;
    // Cleared first, because setImplicitSize below can reach geometryChange and set it again;
    // clearing it at the end would lose that request.
    m_layoutDirty = false;
    LyricLayoutInput input;
    input.segments = m_segments;
    input.font = m_font;
    input.letterSpacing = m_letterSpacing;
    input.lineHeight = m_lineHeight;
    // With no width set, the first pass sees 0 and uses one row; if that is 420 wide, the implicit
    // width becomes 420 and the line is laid out again at 420.
    input.width = width();
    input.alignment = Qt::Alignment(int(m_alignment));
    input.ruby = m_rubyVisible;
    m_layout = layoutLyricLine(input);
    ++m_layoutCount;
    ++m_rasterSerial;
    // The highlight's boxes come from the runs, so they are redrawn along with the text.
    ++m_highlightSerial;
    m_hoverPoint.reset();
    // May resize the item, which lays it out again at its new width.
    setImplicitSize(m_layout.naturalWidth, m_layout.height);
    // Needed even when the size stays the same, as the runs may differ.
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
    // Height is left out because it follows from the layout; reacting to it would make the line
    // lay itself out again for its own result.
    if (newGeometry.width() != oldGeometry.width())
        invalidateLayout();
}

void LyricLine::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged) {
        // The texture is in device pixels, while the layout is in item units and stays valid.
        invalidateRaster();
    } else if (change == ItemSceneChange && value.window) {
        invalidateRaster();
        // updatePaintNode keeps the old node while the layout is dirty, so a layout still waiting
        // needs its polish in the new window.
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

} // namespace vell
