// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/pairing.h"

#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/bridge/bridge.h"

#include <QPointer>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

QString formatPairingCode(const QString &code)
{
    if (code.size() <= 4)
        return code;
    return code.left(4) + u'-' + code.mid(4);
}

QString formatCountdown(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

PairingStore::PairingStore(ServiceClient *service, SessionStore *session, Bridge *bridge, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_session(session)
    , m_bridge(bridge)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { poll(m_state.attempt); });
    m_countdown.setInterval(CountdownMs);
    connect(&m_countdown, &QTimer::timeout, this, &PairingStore::tick);
}

void PairingStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

void PairingStore::start()
{
    m_pollTimer.stop();
    m_countdown.stop();
    State next;
    next.kind = u"starting"_s;
    next.attempt = m_state.attempt + 1;
    replace(next);
    run(next.attempt);
}

void PairingStore::stop()
{
    m_pollTimer.stop();
    m_countdown.stop();
    State next;
    next.attempt = m_state.attempt + 1; // late replies of the old attempt are dropped
    replace(next);
}

QCoro::Task<> PairingStore::run(quint64 attempt)
{
    QPointer<PairingStore> self(this);
    QString name;
    QString platform;
    if (m_bridge->inShell()) {
        const Reply info = co_await m_bridge->callCommand(u"device_info"_s);
        if (!self || attempt != m_state.attempt)
            co_return;
        if (!info.ok || !info.value.is_object()) {
            State failed = m_state;
            failed.kind = u"error"_s;
            failed.error = u"failed"_s;
            replace(failed);
            co_return;
        }
        name = stringAt(info.value, "name");
        platform = stringAt(info.value, "platform");
    } else {
        name = m_previewName ? m_previewName() : u"Mabble Vell"_s;
        platform = Bridge::onMac() ? u"macos"_s : u"windows"_s;
    }
    const Result<Json> started = co_await m_service->deviceStart(name, platform);
    if (!self || attempt != m_state.attempt)
        co_return;
    State next = m_state;
    if (!started || !started.value().is_object()) {
        next.kind = u"error"_s;
        next.error = !started && started.failure().isNetwork() ? u"network"_s : u"failed"_s;
        replace(next);
        co_return;
    }
    const Json &record = started.value();
    next.kind = u"waiting"_s;
    next.code = stringAt(record, "code");
    next.url = stringAt(record, "url");
    next.pollToken = stringAt(record, "pollToken");
    next.expiresAt = QDateTime::fromString(stringAt(record, "expiresAt"), Qt::ISODateWithMs);
    replace(next);
    tick();
    m_countdown.start();
    m_pollTimer.start(pollMs);
}

qint64 PairingStore::secondsBetween(const QDateTime &now, const QDateTime &expiresAt)
{
    if (!expiresAt.isValid() || !now.isValid())
        return 0;
    const qint64 ms = now.msecsTo(expiresAt);
    if (ms <= 0)
        return 0;
    return std::min(MaxSecondsShown, (ms + 500) / 1000);
}

void PairingStore::tick()
{
    if (m_state.kind != u"waiting") {
        m_countdown.stop();
        return;
    }
    State next = m_state;
    next.secondsLeft = secondsBetween(m_now(), m_state.expiresAt);
    // Only what is shown changes: polling goes on until the service says how it ended.
    if (next.secondsLeft == 0) {
        next.kind = u"expired"_s;
        m_countdown.stop();
    }
    replace(next);
}

QCoro::Task<> PairingStore::poll(quint64 attempt)
{
    QPointer<PairingStore> self(this);
    const Result<Json> reply = co_await m_service->devicePoll(m_state.pollToken);
    if (!self || attempt != m_state.attempt)
        co_return;
    if (reply && reply.value().is_object() && reply.value().contains("accessToken")) {
        m_countdown.stop();
        // Allowed on the phone, but the session must still be kept here; if not, say why.
        State failed = m_state;
        failed.kind = u"error"_s;
        failed.error = u"signIn"_s;
        if (auto auth = AuthResult::fromJson(reply.value())) {
            const Result<Done> adopted = co_await m_session->adopt(std::move(*auth));
            if (!self || attempt != m_state.attempt || adopted)
                co_return;
            if (const auto code = adopted.failure().code; code == SessionStore::NoKeyring)
                failed.error = u"noKeyring"_s;
            else if (code == SessionStore::KeyringRefused)
                failed.error = u"keyring"_s;
        }
        replace(failed);
        co_return;
    }
    if (!reply && reply.failure().isService(403)) {
        m_countdown.stop();
        State next = m_state;
        next.kind = u"denied"_s;
        replace(next);
        co_return;
    }
    if (!reply && (reply.failure().isService(410) || reply.failure().isService(404))) {
        m_countdown.stop();
        State next = m_state;
        next.kind = u"expired"_s;
        replace(next);
        co_return;
    }
    m_pollTimer.start(pollMs);
}

} // namespace vell
