// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/playerplatform.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vell::backend {

// The players on the D-Bus session bus (MPRIS). Spotify's name gives the "spotify" outcome; every
// other player stands for "music": the playing one, else the one with a track, else by bus name.
class MprisPlayers : public PlayerPlatform
{
public:
    static QString spotifyName();
    static constexpr int DefaultTimeoutMs = 1000;

    explicit MprisPlayers(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = DefaultTimeoutMs);

    // Always two outcomes, music then spotify; no player on the bus is NotRunning.
    std::vector<SourcedOutcome> probe() override;
    Reply command(PlayerSource source, PlayerAction action, std::optional<double> position) override;

    // Every MPRIS name on the bus, sorted.
    QStringList playerNames() const;
    ProbeOutcome probeName(const QString &busName) const;
    static PlayerSource sourceOf(const QString &busName);

    // The player's properties (as GetAll returns them) → its outcome.
    static ProbeOutcome fromProperties(PlayerSource source, const QVariantMap &properties);

    struct Pick {
        QString busName; // empty: no such player
        ProbeOutcome outcome;
    };
    // The player that stands for `source` now, with what it reports.
    Pick pick(PlayerSource source) const;

private:
    std::vector<Pick> probeEvery() const;
    static Pick choose(const std::vector<Pick> &candidates);
    Reply call(const QString &busName, const QString &method, const QVariantList &arguments) const;

    QDBusConnection m_bus;
    int m_timeoutMs;
};

} // namespace vell::backend
