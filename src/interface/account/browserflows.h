// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"
#include "interface/account/deeplinkwaiter.h"
#include "interface/account/failure.h"
#include "interface/account/pkce.h"
#include "interface/account/serviceclient.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace vell {

class Bridge;

// The two sign-ins that go through the system browser and come back by deep link.
class BrowserFlows : public QObject
{
    Q_OBJECT
public:
    static constexpr auto AppleReturn = "mabblevell://auth/apple";

    BrowserFlows(ServiceClient *service, Bridge *bridge, DeepLinkWaiter *links, Deployment deployment,
        QObject *parent = nullptr);

    // Google: authorization code with PKCE, then the service's social sign-in.
    QCoro::Task<Result<AuthResult>> google(std::shared_ptr<CancelSignal> cancel);
    // Apple: the service's start page, then its ticket exchange.
    QCoro::Task<Result<AuthResult>> apple(std::shared_ptr<CancelSignal> cancel);

    // The reversed client id followed by ":/oauth2redirect".
    QString googleRedirectUri() const;
    QUrl googleAuthUrl(const PkcePair &pkce, const QString &state) const;
    QByteArray googleTokenForm(const QString &code, const QString &verifier) const;

    // Deep-link time-out (tests shorten it).
    int linkTimeoutMs = DeepLinkWaiter::TimeoutMs;

Q_SIGNALS:
    // Nothing could open the sign-in page; the flow goes on waiting in case the member opens
    // `url` in a browser by hand.
    void browserUnavailable(const QUrl &url);

private:
    ServiceClient *m_service;
    Bridge *m_bridge;
    DeepLinkWaiter *m_links;
    Deployment m_deployment;
};

} // namespace vell
