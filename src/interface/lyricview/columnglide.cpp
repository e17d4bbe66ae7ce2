// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/columnglide.h"

#include "interface/lyricview/lyricdriver.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace vell {

namespace {

// Animates the target's `contentY` along one fixed easing curve. start() keeps the rounded ends
// and writes the first position, then each clock tick goes through advance(), which takes the
// pixel from at() and writes it to the property that setTarget() looked up. Without a target or a
// writable `contentY` the clock still runs but nothing moves.
const QEasingCurve &glideCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

ColumnGlide::Clock::Clock(ColumnGlide *glide)
    : m_glide(glide)
{
    QObject::connect(this, &QAbstractAnimation::stateChanged, glide, &ColumnGlide::runningChanged);
}

int ColumnGlide::Clock::duration() const
{
    return LyricDriver::GlideMs;
}

ColumnGlide::ColumnGlide(QObject *parent)
    : QObject(parent)
{ }

void ColumnGlide::setTarget(QObject *target)
{
    if (target == m_target)
        return;
    // A glide's ends belong to the old target, so it must not go on into the new one.
    m_clock.stop();
    m_target = target;
    m_contentY = QMetaProperty();
    if (target) {
        const QMetaObject *meta = target->metaObject();
        const int index = meta->indexOfProperty("contentY");
        if (index >= 0 && meta->property(index).isWritable())
            m_contentY = meta->property(index);
        else
            qWarning("ColumnGlide: %s has no writable contentY", meta->className());
    }
    Q_EMIT targetChanged();
}

double ColumnGlide::at(double from, double to, int ms)
{
    const double p = glideCurve().valueForProgress(std::clamp(double(ms) / LyricDriver::GlideMs, 0.0, 1.0));
    return std::round(from + (to - from) * p);
}

void ColumnGlide::start(double from, double to)
{
    m_from = std::round(from);
    m_to = std::round(to);
    // Starting a running animation does nothing, so it has to stop first to count from zero again.
    if (m_clock.state() == QAbstractAnimation::Running)
        m_clock.stop();
    // Puts the target at `from` at once instead of on a later tick.
    advance(0);
    m_clock.start();
}

void ColumnGlide::stop()
{
    m_clock.stop();
}

void ColumnGlide::advance(int ms)
{
    if (!m_target || !m_contentY.isValid())
        return;
    const double y = at(m_from, m_to, ms);
    // Rounding gives several ticks the same pixel near the slow end; those skip the write.
    if (m_contentY.read(m_target).toDouble() != y)
        m_contentY.write(m_target, y);
}

} // namespace vell
