// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vell::update {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release after "-" and build metadata
// after "+" (which never counts when comparing).
struct SemVer {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList pre;
    QString build;
};

// Parses `text` strictly (no leading zeros, no empty identifiers); a leading "v" is allowed.
// On failure returns nullopt and sets `error` to what is wrong.
std::optional<SemVer> parseSemVer(const QString &text, QString *error = nullptr);

// Precedence: negative when `a` is older than `b`, 0 when equal, positive when newer.
int compareSemVer(const SemVer &a, const SemVer &b);

} // namespace vell::update
