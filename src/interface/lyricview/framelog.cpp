// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/framelog.h"

#include "interface/lyricview/lyricdriver.h"

#include <QEvent>
#include <QQuickWindow>

namespace vell {

Q_LOGGING_CATEGORY(lcVellFrames, "vell.frames", QtWarningMsg)

FrameLog::FrameLog(QQuickWindow *window, LyricDriver *driver)
    : QObject(driver)
    , m_window(window)
    , m_driver(driver)
{
    m_clock.start();
    window->installEventFilter(this);
    // The software render loop draws on this thread; a threaded one would end frames on its own.
    connect(window, &QQuickWindow::afterFrameEnd, this, &FrameLog::frameEnded, Qt::DirectConnection);
}

bool FrameLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && m_start < 0)
        m_start = now();
    return QObject::eventFilter(watched, event);
}

void FrameLog::frameEnded()
{
    if (m_start < 0)
        return; // an expose, not a requested update
    const qint64 ns = now() - m_start;
    m_start = -1;
    // The window by its size: the main window and the overlay each log their own frames.
    qCDebug(lcVellFrames, "frame %lld ns %s step %lld ns window %dx%d", ns, m_driver->phase(now()), m_stepNs,
        m_window ? m_window->width() : 0, m_window ? m_window->height() : 0);
    m_stepNs = 0;
}

} // namespace vell
