// SPDX-License-Identifier: GPL-3.0-or-later
// bench_lookup [ITERATIONS]: time of one whole lyrics lookup against the fake service, which runs
// on its own thread with 2,000 records. "cold" builds a new HTTP client for every lookup (new
// connection); "warm" reuses one. Prints median, 90th percentile and maximum in milliseconds.
#include "core/deployment.h"
#include "fakes/fakelrclib.h"
#include "interface/bridge/previewbridge.h"
#include "interface/lyrics/lrclib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <future>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

class ServiceThread : public QThread
{
public:
    std::promise<quint16> port;

protected:
    void run() override
    {
        fakes::FakeHttpServer server;
        fakes::FakeLrclib lrclib(server);
        for (int i = 0; i < 1998; ++i) {
            Json r = Json::object();
            r["trackName"] = toStd(u"Song %1"_s.arg(i));
            r["artistName"] = toStd(u"Artist %1"_s.arg(i % 97));
            r["albumName"] = toStd(u"Album %1"_s.arg(i % 31));
            r["duration"] = 120.0 + i % 200;
            r["syncedLyrics"] = "[00:01.00] one\n[00:05.00] two\n[00:09.00] three\n";
            lrclib.add(r);
        }
        // Found at once by "/get"; and one that "/get" knows only as plain text, so both searches run.
        lrclib.add(parseJson(QByteArray(R"({"trackName":"Paper Lanterns","artistName":"The Quiet Ferries",
            "albumName":"Harbour Lights","duration":214.0,"syncedLyrics":"[00:12.48] Paper lanterns"})")));
        lrclib.add(parseJson(QByteArray(R"({"trackName":"Night Ferry","artistName":"The Quiet Ferries",
            "albumName":"Harbour Lights","duration":187.0,"plainLyrics":"Night ferry"})")));
        port.set_value(server.start());
        exec();
    }
};

struct Figures {
    double median, p90, max;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back() };
}

std::vector<double> measure(const Deployment &deployment, const SongQuery &song, int iterations, bool cold)
{
    std::vector<double> times;
    PreviewBridge shared(deployment);
    for (int i = 0; i < iterations + 10; ++i) {
        std::unique_ptr<PreviewBridge> own = cold ? std::make_unique<PreviewBridge>(deployment) : nullptr;
        Bridge *bridge = cold ? own.get() : &shared;
        const LrclibClient client(bridge, deployment);
        QElapsedTimer timer;
        timer.start();
        const LrclibResult result = QCoro::waitFor(client.findLyrics(song));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!result.ok || result.doc.kind == LyricsDoc::Kind::None) {
            std::fprintf(stderr, "lookup failed: %s\n", qPrintable(result.error));
            std::exit(1);
        }
        if (i >= 10) // the first lookups warm up caches and the allocator
            times.push_back(ms);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

    ServiceThread service;
    auto port = service.port.get_future();
    service.start();
    const quint16 p = port.get();
    if (p == 0) {
        std::fprintf(stderr, "the fake service could not listen\n");
        return 1;
    }
    const Deployment deployment = Deployment::loopback(QUrl(u"http://127.0.0.1:%1"_s.arg(p)));

    const SongQuery oneRequest { u"Paper Lanterns"_s, u"The Quiet Ferries"_s, u"Harbour Lights"_s, 214.2 };
    const SongQuery threeRequests { u"Night Ferry"_s, u"The Quiet Ferries"_s, u"Harbour Lights"_s, 187.0 };

    std::printf("lyrics lookup against the fake service, %d lookups each (ms)\n", iterations);
    std::printf("%-38s %8s %8s %8s\n", "case", "median", "p90", "max");
    const struct {
        const char *name;
        const SongQuery &song;
        bool cold;
    } cases[] = {
        { "cold, 1 request (/get)", oneRequest, true },
        { "cold, 3 requests (/get, 2 x /search)", threeRequests, true },
        { "warm, 1 request", oneRequest, false },
        { "warm, 3 requests", threeRequests, false },
    };
    for (const auto &c : cases) {
        const Figures f = figures(measure(deployment, c.song, iterations, c.cold));
        std::printf("%-38s %8.3f %8.3f %8.3f\n", c.name, f.median, f.p90, f.max);
    }
    service.quit();
    service.wait();
    return 0;
}
