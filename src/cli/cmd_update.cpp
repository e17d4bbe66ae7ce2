// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/manifest.h"
#include "backend/update/minisign.h"
#include "backend/update/package.h"
#include "backend/update/updater.h"
#include "cli/cli.h"
#include "core/deployment.h"

#include <QFile>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// At most `cap` bytes, whatever the file claims its size is: a device or a pipe may never end.
std::optional<QByteArray> readSmall(const QString &path, qint64 cap, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray bytes;
    for (;;) {
        const qint64 want = std::min<qint64>(cap + 1 - bytes.size(), 1 << 20);
        const QByteArray piece = file.read(want);
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                *error = u"cannot read %1: %2"_s.arg(path, file.errorString());
                return std::nullopt;
            }
            return bytes;
        }
        bytes += piece;
        if (bytes.size() > cap) {
            *error = u"%1 is larger than %2 bytes"_s.arg(path).arg(cap);
            return std::nullopt;
        }
    }
}

} // namespace

// Checks a package as the updater does before installing it, with the deployment's key unless
// another key file is given; given a version, also the release the signature names.
VELL_CLI_COMMAND(
    "verify-update", "verify-update FILE SIGNATURE-FILE [--pubkey PUBKEY-FILE] [--version VERSION [--target TARGET]]")
{
    QStringList files;
    QString pubkeyPath;
    std::optional<QString> version, target;
    const std::pair<QString, std::function<void(const QString &)>> options[] {
        { u"--pubkey"_s, [&](const QString &v) { pubkeyPath = v; } },
        { u"--version"_s, [&](const QString &v) { version = v; } },
        { u"--target"_s, [&](const QString &v) { target = v; } },
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const auto option = std::find_if(std::begin(options), std::end(options),
            [&](const auto &o) { return args[i] == o.first || args[i].startsWith(o.first + u'='); });
        if (option != std::end(options)) {
            if (args[i] != option->first)
                option->second(args[i].mid(option->first.size() + 1));
            else if (i + 1 < args.size())
                option->second(args[++i]);
            else
                return vell::cli::usage("verify-update");
        } else if (args[i].startsWith(u"--")) {
            return vell::cli::usage("verify-update");
        } else {
            files << args[i];
        }
    }
    if (files.size() != 2 || (target && !version))
        return vell::cli::usage("verify-update");

    QString error;
    QByteArray keyText = vell::Deployment::production().updaterPublicKey.toUtf8();
    if (!pubkeyPath.isEmpty()) {
        const auto text = readSmall(pubkeyPath, 4096, &error);
        if (!text)
            return vell::cli::fail(error);
        keyText = *text;
    }
    const auto signatureText = readSmall(files[1], 4096, &error);
    if (!signatureText)
        return vell::cli::fail(error);
    const auto key = vell::update::parsePublicKey(keyText, &error);
    if (!key)
        return vell::cli::fail(error);
    const auto signature = vell::update::parseSignature(*signatureText, &error);
    if (!signature)
        return vell::cli::fail(error);
    const auto package = readSmall(files[0], vell::update::Limits().packageBytes, &error);
    if (!package)
        return vell::cli::fail(error);
    std::optional<vell::update::Release> release;
    if (version)
        release = vell::update::Release { *version, target.value_or(vell::update::runningTarget()) };
    if (const QString refusal = vell::update::checkPackage(*package, *signature, *key, release); !refusal.isEmpty())
        return vell::cli::fail(refusal);
    vell::cli::printLine(u"ok"_s);
    return 0;
}
