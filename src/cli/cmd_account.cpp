// SPDX-License-Identifier: GPL-3.0-or-later
// qr, pkce, dsn: the sign-in screen's QR Code, a PKCE challenge, and where error reports go.
#include "cli/cli.h"
#include "interface/account/errorreports.h"
#include "interface/account/pkce.h"
#include "interface/account/qrcode.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

VELL_CLI_COMMAND("qr", "qr TEXT FILE.png")
{
    if (args.size() != 2)
        return vell::cli::usage("qr");
    const auto symbol = vell::QrSymbol::encode(args.at(0));
    if (!symbol)
        return vell::cli::fail(u"qr: the text does not fit in a QR Code"_s);
    const QImage image = vell::renderQr(*symbol);
    if (!image.save(args.at(1), "PNG"))
        return vell::cli::fail(u"qr: cannot write %1"_s.arg(args.at(1)));
    vell::cli::printLine(u"%1 modules, %2 x %2 px"_s.arg(symbol->size).arg(image.width()));
    return 0;
}

VELL_CLI_COMMAND("pkce", "pkce VERIFIER")
{
    if (args.size() != 1)
        return vell::cli::usage("pkce");
    vell::cli::printLine(vell::PkcePair::challengeFor(args.at(0)));
    return 0;
}

VELL_CLI_COMMAND("dsn", "dsn DSN [TIMESTAMP]")
{
    if (args.isEmpty() || args.size() > 2)
        return vell::cli::usage("dsn");
    const auto dsn = vell::Dsn::parse(args.at(0));
    if (!dsn)
        return vell::cli::fail(u"dsn: not a DSN of the form https://KEY@HOST/PROJECT (32 hex digits of key)"_s);
    qint64 timestamp = QDateTime::currentSecsSinceEpoch();
    if (args.size() == 2) {
        bool ok = false;
        timestamp = args.at(1).toLongLong(&ok);
        if (!ok || timestamp < 0)
            return vell::cli::fail(u"dsn: TIMESTAMP is whole seconds since 1970"_s, 2);
    }
    vell::cli::printLine(dsn->envelopeUrl().toString());
    vell::cli::printLine(u"X-Sentry-Auth: "_s + QString::fromLatin1(dsn->authHeader(timestamp)));
    return 0;
}
