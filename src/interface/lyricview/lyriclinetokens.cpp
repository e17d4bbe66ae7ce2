// SPDX-License-Identifier: GPL-3.0-or-later
// The lyric line's word tokens under the pointer: hit testing, hover, clicks and the group highlight.
#include "interface/lyricview/lyricline.h"

#include <QMouseEvent>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace vell {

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
    // The spans that hold the token, as a count of open spans at each segment: one pass over the
    // spans and one over the segments, however many spans overlap.
    const qsizetype count = m_segments.size();
    std::vector<int> opened(size_t(count) + 1, 0);
    for (const LyricSpan &span : m_spans) {
        if (span.from > m_highlight || span.to < m_highlight)
            continue;
        ++opened[size_t(std::max(0, span.from))];
        --opened[size_t(std::min<qsizetype>(span.to, count - 1) + 1)];
    }
    QList<int> group;
    int open = 0;
    for (int s = 0; s < count; ++s) {
        open += opened[size_t(s)];
        if (s == m_highlight || (open > 0 && isToken(s)))
            group.append(s);
    }
    return group;
}

QList<QRectF> LyricLine::highlightRects()
{
    ensureLayout();
    const QList<int> group = highlightGroup();
    if (group.isEmpty())
        return {};
    std::vector<bool> inGroup(size_t(m_segments.size()), false);
    for (const int segment : group)
        inGroup[size_t(segment)] = true;
    // One box per segment and row: the runs are visited once, row by row, each widening the box of
    // its segment on the row at hand.
    struct Box {
        int segment;
        double left, right;
        double top, height;
    };
    std::vector<Box> boxes;
    std::vector<qsizetype> boxOf(size_t(m_segments.size()), -1); // on the current row
    for (const LayoutRow &row : std::as_const(m_layout.rows)) {
        const size_t firstBox = boxes.size();
        for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            const LyricRun &run = m_layout.runs[i];
            if (run.segment < 0 || run.segment >= m_segments.size() || !inGroup[size_t(run.segment)])
                continue;
            qsizetype &at = boxOf[size_t(run.segment)];
            if (at < qsizetype(firstBox)) {
                at = qsizetype(boxes.size());
                boxes.push_back(Box { run.segment, run.x, run.x + run.advance, row.top, row.height });
            } else {
                boxes[size_t(at)].left = std::min(boxes[size_t(at)].left, run.x);
                boxes[size_t(at)].right = std::max(boxes[size_t(at)].right, run.x + run.advance);
            }
        }
    }
    // By segment, then row, as the group lists them.
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box &x, const Box &y) { return x.segment < y.segment; });
    QList<QRectF> rects;
    rects.reserve(qsizetype(boxes.size()));
    for (const Box &box : boxes)
        if (box.right > box.left)
            rects.append(QRectF(box.left, box.top, box.right - box.left, box.height));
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

} // namespace vell
