// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace vell::update {

// Bounds on the manifest: the server is outside our hands.
inline constexpr qsizetype ManifestMaxBytes = 64 * 1024;
inline constexpr int ManifestMaxDepth = 8;

// What the manifest offers for one target.
struct Manifest {
    QString version;
    QString notes;
    QString pubDate; // as published; empty when absent
    QUrl url;
    QString signature;
};

// The build's target as manifests name it: "linux-x86_64", "darwin-aarch64", "windows-x86_64", …
QString runningTarget();

// Parses an RFC 3339 date-time ("2026-12-21T13:49:29Z", "…+09:00", fractions allowed).
// On failure returns nullopt and sets `error` to what is wrong.
std::optional<QDateTime> parseRfc3339(const QString &text, QString *error = nullptr);

// Reads the manifest `body` for `target`: `platforms` with an entry for the target, or `url` and
// `signature` at the top level. Returns the failure text, empty on success.
QString parseManifest(const QByteArray &body, const QString &target, Manifest *out);

// A package may come over https, or over plain http from this machine only.
bool packageUrlAllowed(const QUrl &url);

} // namespace vell::update
