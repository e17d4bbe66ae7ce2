// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vell::backend::applescript {

// Whether Spotify is installed: a Spotlight query, then the two usual install paths. Each lookup
// is injectable for tests.
struct SpotifyPresence {
    // Standard output of the Spotlight query, or nothing when mdfind cannot be started.
    std::function<std::optional<QByteArray>()> spotlight;
    std::function<bool(const QString &path)> exists;
    // HOME as text, or nothing when unset or not valid UTF-8.
    std::function<std::optional<QString>()> home;

    static SpotifyPresence system();

    bool decide() const;
};

} // namespace vell::backend::applescript
