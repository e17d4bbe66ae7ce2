// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include <QUrl>

#include <cstdlib>

int main(int argc, char **argv)
{
#ifdef VELL_LOOPBACK
    // The stand-in services' origin; only this test build reads it.
    const char *origin = std::getenv("VELL_LOOPBACK_ORIGIN");
    const auto deployment
        = vell::Deployment::loopback(QUrl(QString::fromUtf8(origin && *origin ? origin : "http://127.0.0.1:8787")));
#else
    const auto deployment = vell::Deployment::production();
#endif
    return vell::app::run(argc, argv, deployment);
}
