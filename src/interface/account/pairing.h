// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

namespace vell {

class Bridge;
class ServiceClient;
class SessionStore;

// "ABCD1234" → "ABCD-1234": the first four characters, a hyphen, the rest.
QString formatPairingCode(const QString &code);
// Seconds as minutes, ":" and two-digit seconds (245 → "4:05").
QString formatCountdown(qint64 seconds);

// Pairing with the phone app: start an attempt, show its code and QR Code, poll until the phone
// answers. One attempt at a time; a new attempt or stop() drops the old one's late replies.
class PairingStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(qint64 secondsLeft READ secondsLeft NOTIFY changed)
public:
    static constexpr int PollMs = 2000;
    static constexpr int CountdownMs = 1000;
    // A countdown longer than this (a service's odd expiry) is shown as this.
    static constexpr qint64 MaxSecondsShown = 24 * 3600;

    struct State {
        QString kind = QStringLiteral("idle"); // "starting", "waiting", "denied", "expired", "error"
        // For "error": "network", "failed" (no attempt), "signIn" (an allowed
        // attempt whose answer was unusable), or the session could not be kept: "noKeyring", "keyring"
        QString error;
        QString code, url, pollToken;
        QDateTime expiresAt;
        qint64 secondsLeft = 0;
        quint64 attempt = 0;
        bool operator==(const State &) const = default;
    };

    PairingStore(ServiceClient *service, SessionStore *session, Bridge *bridge, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    QString kind() const { return m_state.kind; }
    QString error() const { return m_state.error; }
    QString url() const { return m_state.url; }
    QString code() const { return formatPairingCode(m_state.code); }
    qint64 secondsLeft() const { return m_state.secondsLeft; }
    // Whole seconds from `now` to `expiresAt`, rounded, within 0…MaxSecondsShown.
    static qint64 secondsBetween(const QDateTime &now, const QDateTime &expiresAt);

    // Device name outside the desktop program (the screen's own text).
    void setPreviewDeviceName(std::function<QString()> name) { m_previewName = std::move(name); }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The pause between polls (tests shorten it).
    int pollMs = PollMs;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 attempt);
    QCoro::Task<> poll(quint64 attempt);
    void tick();
    void replace(State next);

    ServiceClient *m_service;
    SessionStore *m_session;
    Bridge *m_bridge;
    State m_state;
    QTimer m_pollTimer;
    QTimer m_countdown;
    std::function<QString()> m_previewName;
    std::function<QDateTime()> m_now;
};

} // namespace vell
