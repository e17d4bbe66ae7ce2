// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"
#include "backend/update/install.h"

#include <QUrl>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
#ifdef VELL_LOOPBACK
    // The stand-in services' origin; only this test build reads it.
    const char *origin = std::getenv("VELL_LOOPBACK_ORIGIN");
    auto deployment
        = vell::Deployment::loopback(QUrl(QString::fromUtf8(origin && *origin ? origin : "http://127.0.0.1:8787")));
    // The key that the tests sign their packages with (Base64 of a minisign public-key file).
    if (const char *key = std::getenv("VELL_LOOPBACK_UPDATER_KEY"); key && *key)
        deployment.updaterPublicKey = QString::fromUtf8(key);
#else
    const auto deployment = vell::Deployment::production();
#endif
    QString restartInto;
    const int code = vell::app::run(argc, argv, deployment, &restartInto);
    if (restartInto.isEmpty())
        return code;
    // Every window, socket and file of the old program is closed by now.
    const QString error = vell::update::restartInto(restartInto);
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
}
