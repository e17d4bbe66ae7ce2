// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/screentrace.h"

#include <QDateTime>
#include <QFile>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace vell {

using namespace Qt::StringLiterals;

namespace {

std::optional<qint64> kernelStartMs()
{
#if defined(Q_OS_LINUX)
    // Field 22 of /proc/self/stat is the start in clock ticks after boot; /proc/stat has the boot.
    QFile stat(u"/proc/self/stat"_s);
    QFile system(u"/proc/stat"_s);
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return std::nullopt;
    for (const QByteArray &entry : system.readAll().split('\n'))
        if (entry.startsWith("btime ")) {
            const qint64 boot = entry.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return boot * 1000 + ticks * 1000 / perSecond;
        }
#endif
    return std::nullopt;
}

} // namespace

qint64 processStartMs()
{
    static const qint64 started = [] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto kernel = kernelStartMs();
        // Boot time has a resolution of a second: never later than now, never far in the past.
        return kernel && *kernel <= now && now - *kernel < 24 * 3600 * 1000 ? *kernel : now;
    }();
    return started;
}

ScreenTrace::ScreenTrace(ErrorReporter *reports, qint64 startMs, QObject *parent)
    : QObject(parent)
    , m_reports(reports)
    , m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_start = Trace { u"window start"_s, u"app.start"_s, startMs, startMs, {} };
    m_screenSince = startMs;
}

void ScreenTrace::screenShown(const QString &screen)
{
    if (screen == m_screen)
        return;
    const qint64 now = m_nowMs();
    if (m_start) {
        // The time before the first screen belongs to the process's own start.
        m_start->spans.append({ m_screen.isEmpty() ? u"app.init"_s : u"ui.screen"_s,
            m_screen.isEmpty() ? u"process start"_s : m_screen, m_screenSince, now });
    } else {
        // A change that was not drawn yet is overtaken by this one.
        m_change = Trace { u"screen "_s + screen, u"navigation"_s, now, now, {} };
    }
    m_screen = screen;
    m_screenSince = now;
}

void ScreenTrace::frameDrawn()
{
    if (!m_start && !m_change)
        return;
    const qint64 now = m_nowMs();
    if (m_start) {
        // Started once a screen other than the splash is on show.
        if (m_screen.isEmpty() || m_screen == u"splash")
            return;
        Trace done = *m_start;
        m_start.reset();
        done.spans.append({ u"ui.screen"_s, m_screen, m_screenSince, now });
        done.endMs = now;
        if (m_reports)
            m_reports->trace(done);
        return;
    }
    Trace done = *m_change;
    m_change.reset();
    done.spans.append({ u"ui.render"_s, m_screen, done.startMs, now });
    done.endMs = now;
    if (m_reports)
        m_reports->trace(done);
}

} // namespace vell
