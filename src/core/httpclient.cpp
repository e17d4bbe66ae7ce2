// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpclient.h"

#include "core/deployment.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace vell {

using namespace Qt::StringLiterals;

HttpClient::HttpClient(QList<QUrl> allowedOrigins, QObject *parent)
    : QObject(parent)
    , m_origins(std::move(allowedOrigins))
{
    m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool HttpClient::allows(const QUrl &url) const
{
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    return std::any_of(m_origins.begin(), m_origins.end(), [&](const QUrl &o) { return sameOrigin(url, o); });
}

QString HttpClient::refusalText(const QUrl &url)
{
    return u"url not allowed on the configured scope: %1"_s.arg(url.toDisplayString());
}

QCoro::Task<FetchResponse> HttpClient::fetch(FetchRequest request)
{
    FetchResponse response;
    if (!allows(request.url)) {
        response.networkError = refusalText(request.url);
        co_return response;
    }
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    if (request.timeoutMs > 0)
        req.setTransferTimeout(request.timeoutMs);
    // Redirects may only stay inside the allowed origins.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QPointer<QNetworkReply> reply = m_nam.sendCustomRequest(req, request.method, request.body);
    connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl &target) {
        if (allows(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    co_await reply.data();
    if (!reply) {
        response.networkError = u"request cancelled"_s;
        co_return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        response.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = reply->readAll();
    } else {
        response.networkError = reply->errorString();
    }
    reply->deleteLater();
    co_return response;
}

} // namespace vell
