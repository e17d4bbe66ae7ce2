// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/profilestore.h"

#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"

#include <QPointer>

namespace vell {

using namespace Qt::StringLiterals;

ProfileStore::ProfileStore(ServiceClient *service, SessionStore *session, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_session(session)
{
    connect(session, &SessionStore::userIdChanged, this, [this] {
        ++m_generation;
        replace({});
    });
}

void ProfileStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> ProfileStore::run()
{
    const quint64 generation = m_generation;
    const bool held = !m_state.profile.is_null();
    if (!held) {
        State loading = m_state;
        loading.status = u"loading"_s;
        replace(loading);
    }
    QPointer<ProfileStore> self(this);
    const Result<QString> token = co_await m_session->accessToken();
    if (!self || generation != m_generation)
        co_return;
    std::optional<Failure> failure;
    if (token) {
        const Result<Json> profile = co_await m_service->profile(token.value());
        if (!self || generation != m_generation)
            co_return;
        if (profile && profile.value().is_object()) {
            replace({ profile.value(), u"ready"_s });
            co_return;
        }
        failure = profile ? Failure::other(u"no profile in the reply"_s) : profile.failure();
    } else {
        failure = token.failure();
    }
    State next = m_state;
    const bool heldNow = !m_state.profile.is_null();
    next.status = heldNow && !failure->isService(401) ? u"ready"_s : u"error"_s;
    replace(next);
}

} // namespace vell
