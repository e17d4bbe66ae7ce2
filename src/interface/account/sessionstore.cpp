// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/sessionstore.h"

#include "interface/bridge/bridge.h"
#include "interface/storage/keyvaluestore.h"

#include "interface/account/signalwait.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace vell {

using namespace Qt::StringLiterals;

SessionStore::SessionStore(ServiceClient *service, Bridge *bridge, KeyValueStore *store, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_bridge(bridge)
    , m_store(store)
    , m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

QVariantMap SessionStore::userMap() const
{
    if (!m_state.user.is_object())
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(dumpJson(m_state.user))).object().toVariantMap();
}

QString SessionStore::userId() const
{
    if (!m_state.user.is_object() || !m_state.user.contains("id"))
        return {};
    const Json &id = m_state.user["id"];
    if (id.is_string())
        return fromStd(id.get<std::string>());
    if (id.is_number())
        return fromStd(id.dump());
    return {};
}

QString SessionStore::displayName() const
{
    return stringAt(m_state.user, "displayName");
}

QString SessionStore::email() const
{
    return stringAt(m_state.user, "email");
}

QStringList SessionStore::personalTexts() const
{
    QStringList texts;
    for (const Json &user : { m_state.user, cachedUser() })
        for (const char *field : { "displayName", "email", "name" })
            if (const QString text = stringAt(user, field); !text.isEmpty() && !texts.contains(text))
                texts << text;
    return texts;
}

void SessionStore::remember(const QString &secret)
{
    if (!secret.isEmpty())
        m_secretDigests.insert(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256));
}

bool SessionStore::isSecret(QStringView word) const
{
    return m_secretDigests.contains(QCryptographicHash::hash(word.toUtf8(), QCryptographicHash::Sha256));
}

void SessionStore::replace(State next)
{
    if (next == m_state)
        return;
    const QString oldId = userId();
    m_state = std::move(next);
    Q_EMIT changed();
    if (userId() != oldId)
        Q_EMIT userIdChanged(userId());
}

Json SessionStore::cachedUser() const
{
    if (!m_store)
        return nullptr;
    const auto text = m_store->get(QString::fromLatin1(UserKey));
    if (!text)
        return nullptr;
    Json user = parseJson(*text);
    return user.is_object() ? user : Json(nullptr);
}

QCoro::Task<> SessionStore::boot()
{
    QPointer<SessionStore> self(this);
    const quint64 generation = m_generation;
    const Reply stored = co_await m_bridge->loadRefreshToken();
    if (!self || generation != m_generation)
        co_return;
    const bool hasToken = stored.ok && stored.value.is_string() && !stored.value.get<std::string>().empty();
    if (!hasToken) {
        replace({ u"signedOut"_s, nullptr, false });
        co_return;
    }
    const Result<QString> refreshed = co_await refreshOnce();
    // A sign-out or a sign-in while this ran has decided the session already.
    if (!self || refreshed || generation != m_generation)
        co_return;
    const Failure &failure = refreshed.failure();
    const Json cached = cachedUser();
    if (!failure.isService(401) && cached.is_object()) {
        // Signed in from the cache; the token stays and the next call tries again.
        replace({ u"signedIn"_s, cached, failure.isNetwork() });
        co_return;
    }
    co_await signOutLocally();
}

QCoro::Task<Result<Done>> SessionStore::login(QString email, QString password)
{
    QPointer<SessionStore> self(this);
    const quint64 generation = m_generation;
    Result<AuthResult> granted = co_await m_service->login(email.trimmed(), password);
    if (!self || generation != m_generation)
        co_return Failure::other(u"session closed"_s);
    if (!granted)
        co_return granted.failure();
    Result<Done> adopted = co_await adopt(std::move(granted.value()));
    co_return adopted;
}

QCoro::Task<Result<Done>> SessionStore::loginWithToken(QString uploadToken)
{
    // An upload token copied from the phone app is a refresh token.
    QPointer<SessionStore> self(this);
    remember(uploadToken.trimmed());
    const quint64 generation = m_generation;
    Result<AuthResult> granted = co_await m_service->refresh(uploadToken.trimmed());
    if (!self || generation != m_generation)
        co_return Failure::other(u"session closed"_s);
    if (!granted)
        co_return granted.failure();
    Result<Done> adopted = co_await adopt(std::move(granted.value()));
    co_return adopted;
}

QCoro::Task<Result<Done>> SessionStore::adopt(AuthResult auth)
{
    // A new sign-in: whatever the earlier session still has under way is void from here.
    Result<Done> adopted = co_await keep(std::move(auth), newGeneration());
    co_return adopted;
}

quint64 SessionStore::newGeneration()
{
    m_flight.reset();
    m_accessToken.reset();
    return ++m_generation;
}

QCoro::Task<Result<Done>> SessionStore::keep(AuthResult auth, quint64 generation)
{
    QPointer<SessionStore> self(this);
    remember(auth.accessToken);
    remember(auth.refreshToken);
    if (generation != m_generation)
        co_return Failure::other(u"session closed"_s);
    const Reply saved = co_await m_bridge->saveRefreshToken(auth.refreshToken);
    if (!self)
        co_return Failure::other(u"session closed"_s);
    if (generation != m_generation) {
        // Signed out while the token was being written: take it out again.
        if (m_state.status == u"signedOut")
            co_await m_bridge->clearRefreshToken();
        co_return Failure::other(u"session closed"_s);
    }
    if (!saved.ok) {
        Q_EMIT problem(u"CredentialStoreError"_s, u"session_save: "_s + saved.error);
        Failure refused = Failure::other(saved.error);
        refused.code = saved.error.startsWith(QLatin1String(Reply::NoCredentialStore)) ? NoKeyring : KeyringRefused;
        co_return refused;
    }
    m_accessToken = auth.accessToken;
    if (m_store)
        m_store->set(QString::fromLatin1(UserKey), dumpJsonQ(auth.user));
    replace({ u"signedIn"_s, auth.user, false });
    co_return Done {};
}

void SessionStore::logout()
{
    signOutLocally();
}

QCoro::Task<> SessionStore::signOutLocally()
{
    const quint64 generation = newGeneration();
    QPointer<SessionStore> self(this);
    // The service is not told; a failure to forget the token is not the member's problem.
    co_await m_bridge->clearRefreshToken();
    if (!self || generation != m_generation)
        co_return;
    if (m_store)
        m_store->remove(QString::fromLatin1(UserKey));
    replace({ u"signedOut"_s, nullptr, false });
}

QCoro::Task<Result<QString>> SessionStore::accessToken()
{
    if (m_accessToken && ServiceClient::tokenSecondsLeft(*m_accessToken, m_nowMs()).value_or(0) > MinimumSecondsLeft)
        co_return QString(*m_accessToken); // a copy: an lvalue given to co_return is moved from
    QPointer<SessionStore> self(this);
    const quint64 generation = m_generation;
    Result<QString> refreshed = co_await refreshOnce();
    if (self && generation == m_generation && !refreshed && refreshed.failure().isService(401))
        co_await signOutLocally();
    co_return refreshed;
}

QCoro::Task<Result<QString>> SessionStore::refreshOnce()
{
    if (m_flight) {
        // Someone else's refresh is under way: share its outcome.
        const Flight flight = m_flight;
        QPointer<SessionStore> self(this);
        while (!flight->has_value()) {
            co_await nextEmission(this, &SessionStore::refreshSettled);
            if (!self)
                co_return Failure::other(u"session closed"_s);
        }
        Result<QString> shared = **flight; // a copy: every waiter gets the same outcome
        co_return shared;
    }
    const Flight flight = std::make_shared<std::optional<Result<QString>>>();
    m_flight = flight;
    QPointer<SessionStore> self(this);
    Result<QString> outcome = co_await runRefresh();
    *flight = outcome;
    if (self) {
        if (m_flight == flight)
            m_flight.reset();
        Q_EMIT refreshSettled();
    }
    co_return outcome;
}

QCoro::Task<Result<QString>> SessionStore::runRefresh()
{
    QPointer<SessionStore> self(this);
    const quint64 generation = m_generation;
    const Reply stored = co_await m_bridge->loadRefreshToken();
    if (!self || generation != m_generation)
        co_return Failure::other(u"session closed"_s);
    if (!stored.ok) {
        Q_EMIT problem(u"CredentialStoreError"_s, u"session_load: "_s + stored.error);
        co_return Failure::other(stored.error);
    }
    if (!stored.value.is_string() || stored.value.get<std::string>().empty())
        co_return Failure::service(401, u"no session"_s);
    Result<AuthResult> granted = co_await m_service->refresh(fromStd(stored.value.get<std::string>()));
    if (!self || generation != m_generation)
        co_return Failure::other(u"session closed"_s);
    if (!granted) {
        if (granted.failure().isService() && granted.failure().status >= 500)
            Q_EMIT problem(u"ServiceError"_s, u"refresh: "_s + granted.failure().message);
        co_return granted.failure();
    }
    const QString access = granted.value().accessToken;
    const Result<Done> adopted = co_await keep(std::move(granted.value()), generation);
    if (!adopted)
        co_return adopted.failure();
    co_return access;
}

std::optional<Message> SessionStore::keyringMessage(const Failure &failure)
{
    if (failure.code == NoKeyring)
        return Message { u"login.errNoKeyring"_s, {} };
    if (failure.code == KeyringRefused)
        return Message { u"login.errKeyring"_s, {} };
    return std::nullopt;
}

Message SessionStore::passwordMessage(const Failure &failure)
{
    if (auto keyring = keyringMessage(failure))
        return *keyring;
    if (failure.isNetwork())
        return { u"login.errNetwork"_s, {} };
    if (!failure.isService())
        return { u"login.errGeneric"_s, {} };
    switch (failure.status) {
    case 401:
        if (failure.message.contains(u"social login"_s, Qt::CaseInsensitive))
            return { u"login.errSocialOnly"_s, {} };
        return { u"login.errWrong"_s, {} };
    case 400:
        return { u"login.errInvalid"_s, {} };
    case 429:
        return { u"login.errTooMany"_s, {} };
    default:
        return { u"login.errStatus"_s, { { u"status"_s, failure.status } } };
    }
}

Message SessionStore::tokenMessage(const Failure &failure)
{
    if (auto keyring = keyringMessage(failure))
        return *keyring;
    if (failure.isNetwork())
        return { u"login.errNetwork"_s, {} };
    if (failure.isService(401))
        return { u"login.errToken"_s, {} };
    return { u"login.errGeneric"_s, {} };
}

} // namespace vell
