// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/update/minisign.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vell::update {

// What a release's signature vouches for besides the bytes: its trusted comment names the
// version and the target it was built for, so an old or foreign package cannot be offered as
// another release.
struct Release {
    QString version; // as the manifest offers it
    QString target; // as the manifest's platform key, e.g. "linux-x86_64"
};

// The trusted comment that release builds are signed with: "mabble-vell 0.3.0 linux-x86_64".
QByteArray releaseComment(const Release &release);

// Empty when `bytes` begin as an executable for this machine (a 64-bit ELF program or shared
// object of the running architecture and byte order); otherwise the refusal.
QString executableRefusal(QByteArrayView bytes);

// Everything a package must pass before it may replace the program: not empty, signed with
// `key`, its trusted comment naming `release` when given, and an executable for this machine.
// Returns the refusal, empty when the package passes.
QString checkPackage(
    QByteArrayView package, const Signature &signature, const PublicKey &key, const std::optional<Release> &release);

} // namespace vell::update
