// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/account/errorreports.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vell {

// When the process started, in ms since the epoch (the kernel's record where there is one).
qint64 processStartMs();

// The window's performance traces: one for its start, from the process's start to the first frame
// drawn once it leaves the splash, with each screen it showed meanwhile as a span; then one per
// screen change, from the change to the frame that shows it.
class ScreenTrace : public QObject
{
    Q_OBJECT
public:
    ScreenTrace(ErrorReporter *reports, qint64 startMs, QObject *parent = nullptr);

    // The window shows `screen` ("splash", "signIn", "frame", "overlay") from now on.
    void screenShown(const QString &screen);
    // A frame was drawn.
    void frameDrawn();
    // The clock the times are read on (tests set it).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

private:
    QPointer<ErrorReporter> m_reports;
    std::optional<Trace> m_start; // until the window has started
    std::optional<Trace> m_change; // a screen change waiting for its frame
    QString m_screen;
    qint64 m_screenSince = 0;
    std::function<qint64()> m_nowMs;
};

} // namespace vell
