// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricdriver.h"

#include "interface/lyrics/karaoke.h"
#include "interface/lyricview/framelog.h"
#include "interface/lyricview/lyriclayout.h"
#include "interface/lyricview/lyricline.h"

#include <QQuickWindow>

#include <cmath>
#include <limits>

namespace vell {

// Turns the position source plus the offset into the current line, its segments' progress and the
// line item's time. Each setter that changes something ends in step(), which recomputes all of it
// and then lets schedule() choose what causes the next step: the frame animation while a segment
// fills, the single-shot timer before a known change, or nothing. Both sources lead back into
// step(), so the state is refreshed in one place.
LyricDriver::LyricDriver(QObject *parent)
    : QObject(parent)
{
    m_wake.setSingleShot(true);
    // A coarse timer may be off by some percent of its interval, which would show as a late line
    // change.
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &LyricDriver::step);
}

LyricDriver::~LyricDriver() = default;

void LyricDriver::setLines(const QList<TimedLine> &lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    // Emptied before linesChanged, so that items attaching themselves while it is handled are
    // kept.
    m_items.clear();
    const bool hadCurrent = m_current >= 0;
    m_current = -2;
    m_progress.clear();
    Q_EMIT linesChanged();
    // currentIndex() already reads -1 here, so views drop the old index before step() finds the
    // new one.
    if (hadCurrent)
        Q_EMIT currentIndexChanged();
    step();
}

void LyricDriver::setPositionSource(PositionSource source)
{
    m_position = std::move(source);
    step();
}

void LyricDriver::setOffset(double seconds)
{
    if (seconds == m_offset)
        return;
    m_offset = seconds;
    step();
}

void LyricDriver::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    step();
}

void LyricDriver::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    step();
}

void LyricDriver::attachLine(int index, LyricLine *line)
{
    if (index < 0 || index >= m_lines.size())
        return;
    // Grows only as far as the highest attached index, which is why step() checks the size before
    // it looks up an item.
    if (m_items.size() <= index)
        m_items.resize(index + 1);
    m_items[index] = line;
    if (line && !m_log && lcVellFrames().isDebugEnabled()) {
        auto logOn = [this](QQuickWindow *window) {
            if (window && !m_log)
                m_log = new FrameLog(window, this);
        };
        if (line->window())
            logOn(line->window());
        else
            connect(line, &QQuickItem::windowChanged, this, logOn);
    }
    // The next step may be far off or, when paused, not come at all, so a late item gets the time
    // now.
    if (line && index == m_current)
        line->setTime(m_time);
}

const char *LyricDriver::phase(qint64 ns) const
{
    if (m_changedAt >= 0 && ns - m_changedAt < qint64(GlideMs) * 1'000'000)
        return "glide";
    return m_filling ? "fill" : "between";
}

void LyricDriver::step()
{
    const qint64 began = m_log ? m_log->now() : 0;
    const double t = (m_position ? m_position() : 0.0) + m_offset;
    m_time = t;
    const int current = int(currentLineIndex(m_lines, t));
    if (current != m_current) {
        // Stored before the signal, so that its receivers read the new index.
        m_current = current;
        if (m_log)
            m_changedAt = began;
        Q_EMIT currentIndexChanged();
    }

    m_progress.clear();
    if (current >= 0) {
        const TimedLine &line = m_lines[current];
        m_progress.reserve(size_t(line.segs.size()));
        for (const TimedSeg &seg : line.segs)
            m_progress.push_back(segmentProgress(t, seg.a, seg.b));
        if (current < m_items.size() && m_items[current])
            m_items[current]->setTime(t);
    }
    schedule();
    Q_EMIT stepped();
    if (m_log)
        m_log->stepped(m_log->now() - began);
}

void LyricDriver::schedule()
{
    m_wake.stop();
    m_nextChangeIn = -1;
    if (!m_active || !m_playing || m_lines.isEmpty()) {
        setFilling(false);
        return;
    }
    const double t = m_time;
    bool filling = false;
    double next = std::numeric_limits<double>::infinity();
    // With m_current at -1 this is the first line's start, less the lead.
    if (m_current + 1 < m_lines.size())
        next = m_lines[m_current + 1].start - karaoke::currentLineLead;
    if (m_current >= 0) {
        for (const TimedSeg &seg : m_lines[m_current].segs) {
            // The end is exclusive: at t = seg.b the segment no longer fills, and a following one
            // that starts there does.
            if (seg.a <= t && t < seg.b)
                filling = true;
            else if (seg.a > t)
                next = std::min(next, seg.a);
        }
    }
    setFilling(filling);
    // While filling, the animation clock makes the steps and the timer stays off.
    if (filling || !std::isfinite(next))
        return;
    m_nextChangeIn = std::max(0.0, next - t);
    // A millisecond past the change, so that the step lands on its far side.
    const double ms = std::ceil(m_nextChangeIn * 1000.0) + 1;
    // For a change 2 s away this waits 2001 ms; the cap keeps a very distant one within the
    // timer's int range.
    m_wake.start(int(std::min(ms, double(std::numeric_limits<int>::max()))));
}

void LyricDriver::setFilling(bool filling)
{
    if (filling == m_filling)
        return;
    m_filling = filling;
    if (filling)
        m_frames.start();
    else
        m_frames.stop();
    Q_EMIT fillingChanged();
}

} // namespace vell
