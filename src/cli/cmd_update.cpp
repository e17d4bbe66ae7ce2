// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/minisign.h"
#include "backend/update/updater.h"
#include "cli/cli.h"
#include "core/deployment.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

std::optional<QByteArray> readSmall(const QString &path, qint64 cap, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > cap) {
        *error = u"%1 is larger than %2 bytes"_s.arg(path).arg(cap);
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

// Checks a package as the updater does before installing it, with the deployment's key unless
// another key file is given.
VELL_CLI_COMMAND("verify-update", "verify-update FILE SIGNATURE-FILE [--pubkey PUBKEY-FILE]")
{
    QStringList files;
    QString pubkeyPath;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--pubkey") {
            if (i + 1 >= args.size())
                return vell::cli::usage("verify-update");
            pubkeyPath = args[++i];
        } else if (args[i].startsWith(u"--pubkey=")) {
            pubkeyPath = args[i].mid(9);
        } else if (args[i].startsWith(u"--")) {
            return vell::cli::usage("verify-update");
        } else {
            files << args[i];
        }
    }
    if (files.size() != 2)
        return vell::cli::usage("verify-update");

    QString error;
    QByteArray key = vell::Deployment::production().updaterPublicKey.toUtf8();
    if (!pubkeyPath.isEmpty()) {
        const auto text = readSmall(pubkeyPath, 4096, &error);
        if (!text)
            return vell::cli::fail(error);
        key = *text;
    }
    const auto signature = readSmall(files[1], 4096, &error);
    if (!signature)
        return vell::cli::fail(error);
    const auto package = readSmall(files[0], vell::update::Limits().packageBytes, &error);
    if (!package)
        return vell::cli::fail(error);
    if (const QString refusal = vell::update::verify(*package, *signature, key); !refusal.isEmpty())
        return vell::cli::fail(refusal);
    vell::cli::printLine(u"ok"_s);
    return 0;
}
