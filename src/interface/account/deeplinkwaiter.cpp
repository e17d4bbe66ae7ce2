// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/deeplinkwaiter.h"

#include "interface/bridge/bridge.h"

#include "interface/account/signalwait.h"
#include <QPointer>
#include <QTimer>

namespace vell {

using namespace Qt::StringLiterals;

DeepLinkWaiter::DeepLinkWaiter(Bridge *bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{ }

bool DeepLinkWaiter::linkMatches(const QString &url, const QString &expected)
{
    const QUrl got(url, QUrl::StrictMode);
    const QUrl want(expected, QUrl::StrictMode);
    if (!got.isValid() || !want.isValid())
        return false;
    const auto bare = QUrl::RemoveQuery | QUrl::RemoveFragment;
    return got.adjusted(bare) == want.adjusted(bare);
}

void DeepLinkWaiter::deliver(const QStringList &urls)
{
    for (const QString &url : urls) {
        const auto pending = m_pending; // finishing one changes the list
        for (const auto &p : pending)
            if (linkMatches(url, p->prefix))
                finish(p, QUrl(url));
    }
}

void DeepLinkWaiter::finish(const std::shared_ptr<Pending> &pending, Result<QUrl> outcome)
{
    if (pending->outcome)
        return;
    pending->outcome = std::move(outcome);
    m_pending.removeAll(pending);
    Q_EMIT settled();
}

QCoro::Task<Result<QUrl>> DeepLinkWaiter::wait(QString prefix, std::shared_ptr<CancelSignal> cancel, int timeoutMs)
{
    if (!m_subscribed && m_bridge->inShell()) {
        // Once for the rest of the run; in preview mode no link can come back.
        m_subscribed = true;
        m_bridge->listen(QString::fromLatin1(DeepLinkEvent), this, [this](const Json &payload) {
            QStringList urls;
            if (payload.is_array())
                for (const Json &u : payload)
                    if (u.is_string())
                        urls << fromStd(u.get<std::string>());
            deliver(urls);
        });
    }
    if (cancel && cancel->fired())
        co_return Failure::deepLink(u"aborted"_s);

    auto pending = std::make_shared<Pending>(Pending { prefix, std::nullopt });
    m_pending.append(pending);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this, pending] { finish(pending, Failure::deepLink(u"timeout"_s)); });
    timer.start(timeoutMs);
    QMetaObject::Connection onCancel;
    if (cancel)
        onCancel = connect(cancel.get(), &CancelSignal::cancelled, this,
            [this, pending] { finish(pending, Failure::deepLink(u"aborted"_s)); });

    QPointer<DeepLinkWaiter> self(this);
    while (!pending->outcome) {
        co_await nextEmission(this, &DeepLinkWaiter::settled);
        if (!self)
            co_return Failure::deepLink(u"aborted"_s);
    }
    disconnect(onCancel);
    Result<QUrl> outcome = *pending->outcome; // a copy: co_return moves from an lvalue it is given
    co_return outcome;
}

} // namespace vell
