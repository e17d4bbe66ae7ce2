// SPDX-License-Identifier: GPL-3.0-or-later
// update-probe ENDPOINT KEY VERSION: a stand-in for the program that checks ENDPOINT, installs
// the offered update over its own executable and restarts into it exactly as the program does.
// Prints its process id first; on failure prints the reason and exits 1.
#include "backend/update/install.h"
#include "backend/update/updater.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QString executable;
    QString failure;
    {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        if (args.size() != 4) {
            std::fprintf(stderr, "usage: update-probe ENDPOINT KEY VERSION\n");
            return 2;
        }
        std::printf("%d\n", int(::getpid()));
        std::fflush(stdout);
        executable = QCoreApplication::applicationFilePath();
        vell::update::Updater updater(QUrl(args[1]), args[2], args[3]);
        const vell::UpdateCheck found = QCoro::waitFor(updater.check());
        if (found.failed())
            failure = found.error;
        else if (!found.offer)
            failure = QStringLiteral("none");
        else
            failure = QCoro::waitFor(updater.downloadAndInstall(*found.offer, {}));
    }
    if (!failure.isEmpty()) {
        std::printf("%s\n", qPrintable(failure));
        return 1;
    }
    std::fflush(stdout);
    const QString error = vell::update::restartInto(executable);
    std::printf("%s\n", qPrintable(error));
    return 1;
}
