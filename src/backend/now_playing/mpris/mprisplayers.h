// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/now_playing/playerplatform.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

namespace vell::backend {

// The players on the D-Bus session bus (MPRIS). Spotify's name gives the "spotify" outcome; every
// other player stands for "music": the playing one, else the one the last probe chose while it
// still has a track, else the one with a track, else by bus name. All players are asked at once,
// so one that does not answer costs one timeout per probe. Commands go to the player the last
// probe chose, without asking the others again.
class MprisPlayers : public PlayerPlatform
{
public:
    static QString spotifyName();
    static constexpr int DefaultTimeoutMs = 1000;

    explicit MprisPlayers(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = DefaultTimeoutMs);

    // Always two outcomes, music then spotify; no player on the bus is NotRunning.
    std::vector<SourcedOutcome> probe() override;
    Reply command(PlayerSource source, PlayerAction action, std::optional<double> position) override;
    void shutDown() override;

    // Every MPRIS name on the bus, sorted.
    QStringList playerNames() const;
    ProbeOutcome probeName(const QString &busName) const;
    static PlayerSource sourceOf(const QString &busName);

    // The player's properties (as GetAll returns them) → its outcome.
    static ProbeOutcome fromProperties(PlayerSource source, const QVariantMap &properties);

    struct Pick {
        QString busName; // empty: no such player
        ProbeOutcome outcome;
        QString owner; // the unique name that held busName when asked
    };
    // The player that stands for `source` now, with what it reports.
    Pick pick(PlayerSource source) const;

private:
    std::vector<Pick> probeNames(const QStringList &names) const;
    static Pick choose(const std::vector<Pick> &candidates, const QString &followed);
    QString followedName(PlayerSource source) const;
    Pick target(PlayerSource source) const;
    Reply call(const QString &busName, const QString &method, const QVariantList &arguments) const;
    QDBusMessage busCall(const QString &method, const QVariantList &arguments = {}) const;
    QString ownerOf(const QString &busName) const;
    bool waitAll(QList<QDBusPendingCall> &calls) const;
    static QDBusMessage replyOf(const QDBusPendingCall &call);

    QDBusConnection m_bus;
    int m_timeoutMs;
    std::atomic<bool> m_shuttingDown { false };
    mutable QMutex m_mutex; // guards the two maps
    QHash<int, Pick> m_followed; // by PlayerSource: what the last probe chose
    struct Named {
        QString owner; // the process that gave the name
        QString identity;
    };
    mutable QHash<QString, Named> m_identities; // bus name → the player's own name
};

} // namespace vell::backend
