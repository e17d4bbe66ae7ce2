// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/account/failure.h"
#include "interface/account/serviceclient.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vell {

class Bridge;
class KeyValueStore;

// The member's session: which surface the main window shows, the signed-in user, the access
// token (held only while the program runs) and the refresh token (only in the credential store).
class SessionStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
public:
    struct State {
        QString status = QStringLiteral("booting"); // "booting", "signedIn", "signedOut"
        Json user = nullptr; // the service's record, or null
        bool offline = false;
        bool operator==(const State &) const = default;
    };

    static constexpr auto UserKey = "vell.user";
    // Failure codes of a session that could not be kept: no credential store on this system,
    // or one that refused (locked, denied).
    static inline const QString NoKeyring = QStringLiteral("noKeyring");
    static inline const QString KeyringRefused = QStringLiteral("keyringRefused");
    // A held access token is used while more than this is left on it.
    static constexpr double MinimumSecondsLeft = 60;

    SessionStore(ServiceClient *service, Bridge *bridge, KeyValueStore *store, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    QString status() const { return m_state.status; }
    QVariantMap userMap() const;
    bool offline() const { return m_state.offline; }
    QString userId() const;
    QString displayName() const;
    QString email() const;
    // The member's name and e-mail address, of the session and of the user cached for the next
    // start (all that is known while the session boots), for error reports to take out.
    QStringList personalTexts() const;

    QCoro::Task<> boot();
    QCoro::Task<Result<Done>> login(QString email, QString password);
    QCoro::Task<Result<Done>> loginWithToken(QString uploadToken);
    QCoro::Task<Result<Done>> adopt(AuthResult auth);
    Q_INVOKABLE void logout();
    QCoro::Task<Result<QString>> accessToken();

    static Message passwordMessage(const Failure &failure);
    static Message tokenMessage(const Failure &failure);
    // The text for a session the credential store could not keep, if that is what failed.
    static std::optional<Message> keyringMessage(const Failure &failure);

    // Whether `word` is a token this session has handled (kept as digests only), so that
    // error reports can take it out.
    bool isSecret(QStringView word) const;

    // The clock that token lifetimes are read against (tests move it).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

Q_SIGNALS:
    void changed();
    // The `id` of the user changed (sign-in of someone else, sign-out).
    void userIdChanged(const QString &id);
    void refreshSettled();
    // A failure nobody is shown (the credential store refusing, the service failing oddly).
    void problem(const QString &where, const QString &message);

private:
    QCoro::Task<Result<QString>> refreshOnce();
    QCoro::Task<Result<QString>> runRefresh();
    QCoro::Task<> signOutLocally();
    // Stores a granted session if no sign-out or other sign-in came since `generation` began.
    QCoro::Task<Result<Done>> keep(AuthResult auth, quint64 generation);
    // Voids every reply still due to the session so far; the new generation's number.
    quint64 newGeneration();
    void replace(State next);
    Json cachedUser() const;

    using Flight = std::shared_ptr<std::optional<Result<QString>>>;

    ServiceClient *m_service;
    Bridge *m_bridge;
    KeyValueStore *m_store;
    State m_state;
    std::optional<QString> m_accessToken;
    void remember(const QString &secret);
    QSet<QByteArray> m_secretDigests;
    Flight m_flight; // the one refresh under way, shared by every caller
    quint64 m_generation = 0; // one per session: bumped by each sign-in and sign-out
    std::function<qint64()> m_nowMs;
};

} // namespace vell
