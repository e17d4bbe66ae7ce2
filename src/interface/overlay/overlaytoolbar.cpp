// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/overlaytoolbar.h"

namespace vell {

OverlayToolbar::OverlayToolbar(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OverlayToolbar::hideTimerFired);
}

void OverlayToolbar::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void OverlayToolbar::restart(int ms)
{
    m_timer.start(ms);
}

void OverlayToolbar::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (locked) {
        // The pointer cannot reach a locked overlay, so nothing would release a hold.
        m_timer.stop();
        m_held = false;
        setShown(false);
    }
}

void OverlayToolbar::pointerMoved()
{
    if (m_locked)
        return;
    setShown(true);
    if (!m_held)
        restart(HideAfterMove);
}

void OverlayToolbar::pointerLeft()
{
    if (m_locked)
        return;
    m_held = false;
    if (m_shown)
        restart(HideAfterLeave);
}

void OverlayToolbar::enterToolbar()
{
    if (m_locked)
        return;
    m_held = true;
    m_timer.stop();
}

void OverlayToolbar::leaveToolbar()
{
    if (m_locked || !m_held)
        return;
    m_held = false;
    restart(HideAfterMove);
}

void OverlayToolbar::hideTimerFired()
{
    m_timer.stop();
    if (!m_held)
        setShown(false);
}

} // namespace vell
