// SPDX-License-Identifier: GPL-3.0-or-later
// fake-updates VERSION PACKAGE SIGNATURE [--port N] [--trickle BYTES MS] [--with-service]: serves a manifest that
// offers VERSION for this build's target, with PACKAGE and its minisign SIGNATURE file, on
// 127.0.0.1, and prints the port. --trickle sends the package slowly (BYTES every MS). SIGNATURE
// is made by scripts/sign-release for VERSION; another one is served with a warning.
// --with-service adds the member service on the same origin, so the program can sign in and show
// its main window, where updates are offered.
#include "backend/update/manifest.h"
#include "backend/update/package.h"
#include "fakes/fakeservice.h"
#include "fakes/fakeupdates.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int usage()
{
    std::fprintf(
        stderr, "usage: fake-updates VERSION PACKAGE SIGNATURE [--port N] [--trickle BYTES MS] [--with-service]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint16 port = 0;
    qsizetype chunk = 0;
    int interval = 0;
    if (const qsizetype i = args.indexOf(u"--port"_s); i >= 0) {
        bool ok = false;
        port = args.value(i + 1).toUShort(&ok);
        if (!ok)
            return usage();
        args.remove(i, 2);
    }
    if (const qsizetype i = args.indexOf(u"--trickle"_s); i >= 0) {
        bool ok1 = false, ok2 = false;
        chunk = args.value(i + 1).toLongLong(&ok1);
        interval = args.value(i + 2).toInt(&ok2);
        if (!ok1 || !ok2 || chunk <= 0 || interval <= 0)
            return usage();
        args.remove(i, 3);
    }
    const bool withService = args.removeAll(u"--with-service"_s) > 0;
    if (args.size() != 3)
        return usage();
    QFile package(args[1]), signature(args[2]);
    if (!package.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s or %s\n", qPrintable(args[1]), qPrintable(args[2]));
        return 1;
    }
    vell::fakes::FakeHttpServer server;
    if (server.start(port) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    vell::fakes::FakeUpdates updates(server);
    std::optional<vell::fakes::FakeService> service;
    if (withService)
        service.emplace(server);
    vell::fakes::FakeResponse response { 200, {}, package.readAll() };
    response.chunkBytes = chunk;
    response.chunkIntervalMs = interval;
    const QUrl url = updates.addPackage(u"mabble-vell"_s, response);
    const QByteArray signatureText = signature.readAll();
    // The program refuses a signature that names another release: say so at once.
    const vell::update::Release release { args[0], vell::update::runningTarget() };
    if (const auto parsed = vell::update::parseSignature(signatureText);
        parsed && parsed->trustedComment != vell::update::releaseComment(release))
        std::fprintf(stderr,
            "warning: the signature names \"%s\", not \"%s\": the program will refuse it (sign with "
            "scripts/sign-release)\n",
            parsed->trustedComment.constData(), vell::update::releaseComment(release).constData());
    updates.setManifest(vell::fakes::FakeUpdates::manifest(
        args[0], vell::update::runningTarget(), url, QString::fromUtf8(signatureText)));
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
