// SPDX-License-Identifier: GPL-3.0-or-later
// fake-service [SONGS.json] [--port N] [--analysis-ms MS] [--analysis KIND]: the whole loopback deployment on
// 127.0.0.1: the member service, Google's two endpoints, the error-report ingest and, with
// SONGS.json, the lyrics service, and an update manifest that offers the running version (so the
// program is up to date). An analysis takes MS milliseconds (default 3000), so that the
// window's working look shows as with the real service. Prints the port, then one line per
// pairing started and per report received. KIND serves hostile analyses (FakeService::hostileNamed).
#include "backend/update/manifest.h"
#include "fakes/fakelrclib.h"
#include "fakes/fakeservice.h"
#include "fakes/fakeupdates.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const char *usage = "usage: fake-service [SONGS.json] [--port N] [--analysis-ms MS] [--analysis "
                        "flood|spans|offsets|40mb|widest]\n";
    std::optional<vell::fakes::FakeService::Hostile> hostile = vell::fakes::FakeService::Hostile::None;
    if (const qsizetype i = args.indexOf(u"--analysis"_s); i >= 0) {
        hostile = vell::fakes::FakeService::hostileNamed(args.value(i + 1));
        if (!hostile) {
            std::fputs(usage, stderr);
            return 2;
        }
        args.remove(i, 2);
    }
    quint16 port = 0;
    int analysisMs = 3000;
    for (const QString &option : { u"--port"_s, u"--analysis-ms"_s }) {
        const qsizetype i = args.indexOf(option);
        if (i < 0)
            continue;
        bool ok = false;
        if (option == u"--port")
            port = args.value(i + 1).toUShort(&ok);
        else
            analysisMs = args.value(i + 1).toInt(&ok);
        if (!ok || analysisMs < 0) {
            std::fputs(usage, stderr);
            return 2;
        }
        args.remove(i, 2);
    }
    if (args.size() > 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    vell::fakes::FakeHttpServer server;
    vell::fakes::FakeLrclib lrclib(server, { u"/lrclib/api"_s });
    if (!args.isEmpty()) {
        QFile file(args.first());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args.first()), qPrintable(file.errorString()));
            return 1;
        }
        if (!lrclib.addAll(vell::parseJson(file.readAll()))) {
            std::fprintf(stderr, "%s: expected a JSON array of records\n", qPrintable(args.first()));
            return 1;
        }
    }
    vell::fakes::FakeService service(server);
    service.hostileAnalysis = *hostile;
    // The update check finds the program up to date, as a member's usually does, instead of failing.
    vell::fakes::FakeUpdates updates(server);
    updates.setManifest(vell::fakes::FakeUpdates::manifest(QStringLiteral(VELL_DEMO_VERSION),
        vell::update::runningTarget(), QUrl(u"http://127.0.0.1/updates/none"_s), u"none"_s, u"2027-01-01T00:00:00Z"_s));
    if (analysisMs > 0)
        server.delay(u"/api/v1/lyrics/analyze"_s, analysisMs);
    if (server.start(port) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    QObject::connect(
        &server, &vell::fakes::FakeHttpServer::requestReceived, &server, [&service](const QString &target) {
            if (!target.startsWith(u"/api/v1/auth/device/start"_s))
                return;
            // The request is answered right after this signal; tell the code once it exists.
            QTimer::singleShot(0, &service.server(), [&service] {
                if (service.pairings().isEmpty())
                    return;
                const QString code = service.pairings().last().code;
                std::fprintf(stderr, "pairing %s-%s started\n", qPrintable(code.left(4)), qPrintable(code.mid(4)));
            });
        });
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
