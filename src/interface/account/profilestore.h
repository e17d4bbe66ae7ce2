// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QObject>

namespace vell {

class ServiceClient;
class SessionStore;

// The member's profile for the account panel, fetched from the service. Forgotten whenever
// another member (or nobody) is signed in.
class ProfileStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
public:
    struct State {
        Json profile = nullptr;
        QString status = QStringLiteral("idle"); // "idle", "loading", "ready", "error"
        bool operator==(const State &) const = default;
    };

    ProfileStore(ServiceClient *service, SessionStore *session, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    QString status() const { return m_state.status; }
    QString displayName() const { return stringAt(m_state.profile, "displayName"); }

    Q_INVOKABLE void load() { run(); }
    QCoro::Task<> run();

Q_SIGNALS:
    void changed();

private:
    void replace(State next);

    ServiceClient *m_service;
    SessionStore *m_session;
    State m_state;
    quint64 m_generation = 0; // bumped on reset: answers for the old member are dropped
};

} // namespace vell
