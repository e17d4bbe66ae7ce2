// SPDX-License-Identifier: GPL-3.0-or-later
// bench_sync [--video] [SECONDS] [INTERVAL_MS]: starts a private session bus and mpv (with its
// MPRIS plugin) playing a generated tone, runs the backend's poller as the program does (a report every second
// while playing) into a window's now-playing store, and every INTERVAL_MS (default 16) for
// SECONDS (default 30) compares the store's position with mpv's own. mpv's position is read over
// D-Bus just before and just after the store and the midpoint taken, which cancels the round
// trip. Prints the absolute error (p50, p95, max) in ms and the number of samples, then figures
// that tell where the error comes from.
//
// mpv under --ao=null moves its reported position in steps of about 60 ms (one per audio
// refill), which puts a floor under the error against its raw readings. --video adds a 100 fps
// picture, so mpv reports its position frame by frame (10 ms steps): a finer reference.
#include "backend/now_playing/playerservice.h"
#include "backend/shell/backend.h"
#include "e2e/mpvplayer.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/playback/playbackclock.h"
#include "interface/shellbridge/shellbridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

int failWith(const QString &message)
{
    std::fprintf(stderr, "bench_sync: %s\n", qPrintable(message));
    return 1;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = size_t(std::ceil(q * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

struct Sample {
    double at = 0; // monotonic ms of the store read
    double store = 0; // seconds
    double player = 0; // seconds, midpoint of the two reads
    double roundTrip = 0; // ms between the two reads
    double sinceReport = 0; // ms since the store last applied a report
};

void printSpread(const char *what, const std::vector<double> &ms)
{
    std::printf("%s: p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", what, quantile(ms, 0.5), quantile(ms, 0.95),
        ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool video = args.removeAll(u"--video"_s) > 0;
    const int seconds = args.size() > 0 ? std::max(1, args[0].toInt()) : 30;
    const int intervalMs = args.size() > 1 ? std::max(1, args[1].toInt()) : 16;

    // A bus of our own, so the figures do not depend on what else runs on the desktop.
    QProcess daemon;
    daemon.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address=1"_s });
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        return failWith(u"cannot start dbus-daemon"_s);
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());

    QTemporaryDir dir;
    const QString tone = dir.filePath(video ? u"clip.mkv"_s : u"tone.flac"_s);
    const QString made
        = e2e::makeTone(tone, { u"Bench Tone"_s, u"Tone Maker"_s, u"Test Tones"_s, seconds + 60, video });
    if (!made.isEmpty())
        return failWith(made);
    // The reference reads go over a connection of their own, apart from the poller's.
    const QDBusConnection reference = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"reference"_s);
    e2e::Mpv mpv(reference);
    const QStringList options { video ? u"--vo=null"_s : u"--no-video"_s };
    if (const QString started = mpv.start({ tone }, options); !started.isEmpty())
        return failWith(started);

    int reports = 0;
    double lastReport = 0;
    {
        backend::Backend backend(Deployment::production()); // nothing is fetched
        ShellBridge bridge(&backend, u"main"_s);
        MonotonicClock clock;
        NowPlayingStore store(&bridge, &clock);
        QObject::connect(&store, &NowPlayingStore::changed, &store, [&] {
            ++reports;
            lastReport = clock.now();
        });
        store.followNowPlaying();
        backend.players().startPoller(backend.events());

        // A few reports first, so the clock has settled as it has in a window that has run a while.
        if (!e2e::waitUntil([&] { return reports >= 3 && store.state().clock && store.state().clock->playing; }, 10000))
            return failWith(u"the store does not follow mpv"_s);
        const int warmUpReports = reports;

        std::vector<Sample> samples;
        samples.reserve(size_t(seconds * 1000 / intervalMs + 16));
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(intervalMs);
        const double end = clock.now() + seconds * 1000.0;
        bool playerFailed = false;
        QObject::connect(&timer, &QTimer::timeout, &app, [&] {
            const double before = clock.now();
            const auto a = mpv.position();
            const double ours = store.position();
            const double at = clock.now();
            const auto b = mpv.position();
            const double after = clock.now();
            if (!a || !b) {
                playerFailed = true;
                app.quit();
                return;
            }
            samples.push_back({ at, ours, (*a + *b) / 2, after - before, at - lastReport });
            if (at >= end)
                app.quit();
        });
        timer.start();
        app.exec();
        timer.stop();
        if (playerFailed)
            return failWith(u"reading mpv's position failed"_s);
        reports -= warmUpReports;

        // mpv's steady course: a straight line through all its readings (it plays against the
        // system clock, so only the rate may differ from ours).
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = double(samples.size());
        for (const Sample &s : samples) {
            const double x = (s.at - samples.front().at) / 1000;
            sx += x;
            sy += s.player;
            sxx += x * x;
            sxy += x * s.player;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double intercept = (sy - slope * sx) / n;
        auto course = [&](const Sample &s) { return intercept + slope * (s.at - samples.front().at) / 1000; };

        std::vector<double> error, signedError, early, late, againstCourse, playerJitter, roundTrip;
        double mean = 0;
        for (const Sample &s : samples) {
            const double e = (s.store - s.player) * 1000;
            error.push_back(std::abs(e));
            signedError.push_back(e);
            mean += e / n;
            (s.sinceReport < 500 ? early : late).push_back(std::abs(e));
            againstCourse.push_back(std::abs(s.store - course(s)) * 1000);
            playerJitter.push_back(std::abs(s.player - course(s)) * 1000);
            roundTrip.push_back(s.roundTrip);
        }
        std::printf("store position against mpv's (%s), %zu samples every %d ms over %d s, %d reports:\n",
            video ? "100 fps picture" : "sound only", samples.size(), intervalMs, seconds, reports);
        printSpread("  absolute error", error);
        std::printf("  signed error (store minus mpv): mean %+.2f ms, p5 %+.2f ms, p95 %+.2f ms\n", mean,
            quantile(signedError, 0.05), quantile(signedError, 0.95));
        // Whether the error comes with the reports or grows between them.
        printSpread("  absolute error, under 500 ms after a report", early);
        printSpread("  absolute error, 500 ms or more after a report", late);
        // What bounds the figures: how evenly mpv's readings advance, and the round trip that the
        // midpoint cancels.
        std::printf("  mpv's steady course: rate %.5f of ours\n", slope);
        printSpread("  mpv's readings against its steady course", playerJitter);
        printSpread("  store against mpv's steady course", againstCourse);
        printSpread("  round trip of the two reads", roundTrip);
    }
    mpv.stop();
    daemon.terminate();
    daemon.waitForFinished(3000);
    return 0;
}
