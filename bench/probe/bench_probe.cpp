// SPDX-License-Identifier: GPL-3.0-or-later
// bench_probe [SECONDS]: starts a private session bus and mpv (with its MPRIS plugin) playing a
// generated tone, then prints
//   - the time per probe of all players over MPRIS while mpv plays (median, p90, over 500 probes);
//   - the poller's CPU cost while nothing plays (mpv paused, then no player at all), measured
//     with getrusage over SECONDS (default 20) and scaled to CPU seconds per minute.
#include "backend/commands/eventbus.h"
#include "backend/now_playing/mpris/mprisplayers.h"
#include "backend/now_playing/playerservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vell::backend;

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool waitFor(const std::function<bool()> &ready, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (ready())
            return true;
        QThread::msleep(50);
    }
    return ready();
}

int failWith(const char *message)
{
    std::fprintf(stderr, "bench_probe: %s\n", message);
    return 1;
}

double idleCost(PlayerService &service, EventBus &bus, int seconds)
{
    service.startPoller(bus);
    QThread::msleep(500); // let the first probe and its thread settle
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QThread::sleep(seconds);
    const double cpu = cpuSeconds() - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return cpu / wall * 60.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

    // A bus of our own, so the figures do not depend on what else runs on the desktop.
    QProcess daemon;
    daemon.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address=1"_s });
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        return failWith("cannot start dbus-daemon");
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QTemporaryDir dir;
    const QString tone = dir.filePath(u"tone.flac"_s);
    if (QProcess::execute(u"ffmpeg"_s,
            { u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                u"sine=frequency=440:duration=600:sample_rate=8000"_s, u"-metadata"_s, u"title=Bench Tone"_s,
                u"-metadata"_s, u"artist=Tone Maker"_s, u"-metadata"_s, u"album=Test Tones"_s, u"-c:a"_s, u"flac"_s,
                tone })
        != 0)
        return failWith("ffmpeg failed");

    QString plugin = u"/usr/lib/mpv-mpris/mpris.so"_s;
    if (!QFile::exists(plugin))
        plugin = u"/etc/mpv/scripts/mpris.so"_s;
    QProcess mpv;
    mpv.start(u"mpv"_s,
        { u"--no-config"_s, u"--script="_s + plugin, u"--no-video"_s, u"--ao=null"_s, u"--no-terminal"_s,
            u"--idle=yes"_s, tone });
    auto bus = QDBusConnection::sessionBus();
    if (!waitFor([&] { return bus.interface()->isServiceRegistered(u"org.mpris.MediaPlayer2.mpv"_s).value(); }, 5000))
        return failWith("mpv did not appear on the bus");

    {
        PlayerService service(std::make_unique<MprisPlayers>(bus));
        if (!waitFor([&] { return service.probeAllPlayers().track.has_value(); }, 5000))
            return failWith("mpv reports no track");
        for (int i = 0; i < 20; ++i)
            service.probeAllPlayers();
        std::vector<double> ms;
        for (int i = 0; i < 500; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const NowPlaying record = service.probeAllPlayers();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (!record.track || !record.track->playing)
                return failWith("mpv stopped playing during the run");
        }
        std::sort(ms.begin(), ms.end());
        std::printf("probe of all players over MPRIS, mpv playing: median %.3f ms, p90 %.3f ms, max %.3f ms "
                    "(%zu probes)\n",
            ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), ms.size());
        std::fflush(stdout);
    }

    // Nothing plays: mpv paused, then no player at all.
    {
        PlayerService service(std::make_unique<MprisPlayers>(bus));
        service.playerCommand(PlayerSource::Music, PlayerAction::PlayPause, std::nullopt);
        if (!waitFor([&] { return !service.probeAllPlayers().track->playing; }, 3000))
            return failWith("mpv did not pause");
        EventBus events;
        const double cost = idleCost(service, events, seconds);
        std::printf("poller while nothing plays (mpv paused): %.4f CPU s per minute (over %d s)\n", cost, seconds);
        std::fflush(stdout);
    }
    mpv.terminate();
    mpv.waitForFinished(3000);
    {
        PlayerService service(std::make_unique<MprisPlayers>(bus));
        EventBus events;
        const double cost = idleCost(service, events, seconds);
        std::printf("poller while nothing plays (no player): %.4f CPU s per minute (over %d s)\n", cost, seconds);
    }
    daemon.terminate();
    daemon.waitForFinished(3000);
    return 0;
}
