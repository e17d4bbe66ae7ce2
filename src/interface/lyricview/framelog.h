// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

class QQuickWindow;

namespace vell {

class LyricDriver;

// Off by default; a benchmark turns it on with QT_LOGGING_RULES="vell.frames.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcVellFrames)

// One line per frame of a singing window: nanoseconds from the update request reaching the window to the
// end of the frame, what the song was doing (fill, glide, between, from the driver's state) and the
// nanoseconds the driver's steps took since the last frame. Made only while the category is on.
class FrameLog : public QObject
{
public:
    FrameLog(QQuickWindow *window, LyricDriver *driver);
    void stepped(qint64 ns) { m_stepNs += ns; }
    qint64 now() const { return m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void frameEnded();

    QPointer<QQuickWindow> m_window;
    LyricDriver *m_driver;
    QElapsedTimer m_clock;
    qint64 m_start = -1;
    qint64 m_stepNs = 0;
};

} // namespace vell
