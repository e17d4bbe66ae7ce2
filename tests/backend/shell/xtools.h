// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests that run on a real X server (through with-xvfb.sh).
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vell::test {

inline xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Waits until the server has handled everything Qt sent it, so another client sees the result.
inline void syncX()
{
    if (xcb_connection_t *c = qtConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Runs xdotool with `args`; true when it ran and succeeded.
inline bool xdotool(const QStringList &args)
{
    syncX();
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool clickAt(QPoint global, int button = 1)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("click"), QString::number(button) });
}

} // namespace vell::test
