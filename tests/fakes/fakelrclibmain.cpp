// SPDX-License-Identifier: GPL-3.0-or-later
// fake-lrclib SONGS.json [--port N]: serves the records of SONGS.json (a JSON array in the
// service's record shape) on 127.0.0.1 under "/lrclib/api" and "/api", and prints the port.
#include "fakes/fakelrclib.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

// Runs the fake lyrics service as a standalone program: it parses the arguments, loads the
// records, starts the server and then stays in the Qt event loop. It returns 2 for wrong usage and
// 1 when the file or the port fails. Records are loaded before listening, so a client that has
// read the port finds them in place.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint16 port = 0;
    if (const qsizetype i = args.indexOf(u"--port"_s); i >= 0) {
        bool ok = false;
        // A trailing "--port" without a number makes value(i + 1) empty, which fails the
        // conversion and shows the usage.
        port = args.value(i + 1).toUShort(&ok);
        if (!ok) {
            std::fprintf(stderr, "usage: fake-lrclib SONGS.json [--port N]\n");
            return 2;
        }
        // Option and number are removed together so that only the file name is left to count.
        args.remove(i, 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: fake-lrclib SONGS.json [--port N]\n");
        return 2;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args.first()), qPrintable(file.errorString()));
        return 1;
    }
    vell::fakes::FakeHttpServer server;
    vell::fakes::FakeLrclib lrclib(server);
    if (!lrclib.addAll(vell::parseJson(file.readAll()))) {
        std::fprintf(stderr, "%s: expected a JSON array of records\n", qPrintable(args.first()));
        return 1;
    }
    if (server.start(port) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("%u\n", unsigned(server.port()));
    // Piped output is usually buffered, and exec keeps running, so without the flush a parent
    // process could wait for the port indefinitely.
    std::fflush(stdout);
    return app.exec();
}
