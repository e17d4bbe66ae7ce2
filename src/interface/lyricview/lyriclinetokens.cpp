// SPDX-License-Identifier: GPL-3.0-or-later
// The lyric line's word tokens under the pointer: hit testing, hover, clicks and the group highlight.
#include "interface/lyricview/lyricline.h"

#include <QMouseEvent>
#include <QQuickWindow>

#include <algorithm>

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

} // namespace vell
