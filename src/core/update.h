// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vell {

// An update on offer, as the updater read it from the manifest.
struct UpdateOffer {
    QString version; // the offered version
    QString current; // the running version
    QString notes;
    QString pubDate; // RFC 3339, as published (empty when the manifest has none)
    QString target; // e.g. "linux-x86_64"
    QUrl url; // the package
    QString signature; // minisign signature file, as text
    // The running executable can be replaced by this user. When it cannot (installed by the
    // package manager), the package is only offered for download.
    bool installable = true;
};

// The answer of a check: an offer, none (up to date), or a failure text.
struct UpdateCheck {
    std::optional<UpdateOffer> offer;
    QString error;
    bool failed() const { return !error.isEmpty(); }
};

// What the download reports while it runs.
struct UpdateEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started: announced size, when the server gave one
    qint64 chunkLength = 0; // Progress: bytes in this chunk
};

} // namespace vell
