// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace vell {

// When the overlay's toolbar shows: on pointer movement, for 2500 ms after the last movement or
// 600 ms after the pointer left; held open while the pointer is inside it; never while locked.
class OverlayToolbar : public QObject
{
    Q_OBJECT
public:
    static constexpr int HideAfterMove = 2500;
    static constexpr int HideAfterLeave = 600;

    explicit OverlayToolbar(QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    bool held() const { return m_held; }
    bool locked() const { return m_locked; }
    // The running hide timer's interval, or -1 when it does not run.
    int pendingHide() const { return m_timer.isActive() ? m_timer.interval() : -1; }

    void setLocked(bool locked);
    void pointerMoved();
    void pointerLeft();
    void enterToolbar();
    void leaveToolbar();
    // What the hide timer does when it fires (public so tests need not wait for it).
    void hideTimerFired();

Q_SIGNALS:
    void shownChanged();

private:
    void setShown(bool shown);
    void restart(int ms);

    QTimer m_timer;
    bool m_shown = false;
    bool m_held = false;
    bool m_locked = false;
};

} // namespace vell
