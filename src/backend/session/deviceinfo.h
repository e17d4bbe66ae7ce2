// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vell::backend {

// Which computer a sign-in or pairing comes from.
struct DeviceInfo {
    QString name;
    QString platform;

    Json toJson() const; // {"name", "platform"} in this order
};

// Where the computer's user-visible name is read from. The defaults are the real ones.
struct DeviceNameSource {
    // macOS: the program and its arguments (looked up on the search path).
    QString program = QStringLiteral("scutil");
    QStringList arguments = { QStringLiteral("--get"), QStringLiteral("ComputerName") };
    // Elsewhere: the file that holds PRETTY_HOSTNAME.
    QString machineInfoPath = QStringLiteral("/etc/machine-info");
};

inline constexpr int deviceNameMaxBytes = 60;
QString fallbackDeviceName(); // "Mabble Vell"
QString devicePlatform(); // "macos", "linux" or "windows"

// UTF-8 → text, each maximal ill-formed subsequence replaced by one U+FFFD.
QString decodeUtf8Lossy(const QByteArray &bytes);
// Raw name → device name: decoded as UTF-8 (invalid sequences become U+FFFD), trimmed, the
// fallback when empty, and cut to at most 60 bytes on a character boundary.
QString deviceNameFrom(const QByteArray &raw);
// The longest prefix of `text` of at most `maxBytes` UTF-8 bytes that ends on a character.
QString cutToUtf8Bytes(const QString &text, int maxBytes);

// The standard output of `program arguments`, or nothing when it cannot start. The exit status
// is not looked at.
QByteArray programOutput(const QString &program, const QStringList &arguments);
// The device name from the program's output (the macOS way).
QString deviceNameFromProgram(const QString &program, const QStringList &arguments);
// The unquoted PRETTY_HOSTNAME of a machine-info file's text, or nothing.
QByteArray prettyHostnameFrom(const QByteArray &machineInfo);

// The computer's name by this platform's means: the program on macOS; elsewhere the pretty host
// name, else the host name.
QString readDeviceName(const DeviceNameSource &source = {});
DeviceInfo readDeviceInfo(const DeviceNameSource &source = {});

} // namespace vell::backend
