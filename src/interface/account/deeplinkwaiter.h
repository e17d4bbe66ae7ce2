// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/account/failure.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace vell {

class Bridge;

// A cancel signal for a flow: whoever started the flow fires it when the member leaves.
class CancelSignal : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool fired() const { return m_fired; }
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT cancelled();
    }
Q_SIGNALS:
    void cancelled();

private:
    bool m_fired = false;
};

// Hands deep links that come back from the browser to the flow waiting for them.
class DeepLinkWaiter : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 300000;

    explicit DeepLinkWaiter(Bridge *bridge, QObject *parent = nullptr);

    // Whether `url` is the return link `expected`: the same scheme, host and path exactly,
    // with any query or fragment.
    static bool linkMatches(const QString &url, const QString &expected);

    // The first deep link that is `prefix` (see linkMatches); a DeepLink failure "timeout" after
    // `timeoutMs`, or "aborted" when `cancel` fires.
    QCoro::Task<Result<QUrl>> wait(QString prefix, std::shared_ptr<CancelSignal> cancel, int timeoutMs = TimeoutMs);

    // URLs from the deep-link event, in order; those no wait wants are dropped.
    void deliver(const QStringList &urls);
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void settled();

private:
    struct Pending {
        QString prefix;
        std::optional<Result<QUrl>> outcome;
    };
    void finish(const std::shared_ptr<Pending> &pending, Result<QUrl> outcome);

    Bridge *m_bridge;
    bool m_subscribed = false;
    QList<std::shared_ptr<Pending>> m_pending;
};

} // namespace vell
