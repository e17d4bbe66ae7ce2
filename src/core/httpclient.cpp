// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpclient.h"

#include "core/deployment.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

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

QString HttpClient::deadlineText(int ms)
{
    return u"no answer within %1 ms"_s.arg(ms);
}

QString HttpClient::tooLargeText(qint64 maxBytes)
{
    return u"answer too large (more than %1 bytes)"_s.arg(maxBytes);
}

QString HttpClient::redirectRefusalText(const QUrl &target)
{
    return u"redirected outside the allowed origins: %1"_s.arg(target.toDisplayString());
}

QString HttpClient::tooManyRedirectsText()
{
    return u"too many redirects (more than %1)"_s.arg(MaxRedirects);
}

namespace {

// What happened to one reply besides the transfer itself; set before the reply is aborted.
struct Transfer {
    QByteArray body;
    QString failure;
    bool done = false;
};

} // namespace

QCoro::Task<FetchResponse> HttpClient::fetch(FetchRequest request)
{
    FetchResponse response;
    if (!allows(request.url)) {
        response.networkError = refusalText(request.url);
        co_return response;
    }
    const int deadlineMs = request.timeoutMs > 0 ? request.timeoutMs : DefaultDeadlineMs;
    const qint64 maxBody = request.maxBodyBytes > 0 ? request.maxBodyBytes : DefaultMaxBodyBytes;

    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    // Redirects may only stay inside the allowed origins, and only a few of them.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Counted here too: past Qt's own limit a user-verified redirect ends with a bogus status.
    req.setMaximumRedirectsAllowed(MaxRedirects * 4);
    QPointer<QNetworkReply> reply = m_nam.sendCustomRequest(req, request.method, request.body);
    auto transfer = std::make_shared<Transfer>();
    auto fail = [reply, transfer](QString text) {
        if (transfer->failure.isEmpty())
            transfer->failure = std::move(text);
        if (reply && reply->isRunning())
            reply->abort();
    };
    auto redirects = std::make_shared<int>(0);
    connect(reply, &QNetworkReply::redirected, reply, [this, reply, fail, redirects](const QUrl &target) {
        if (++*redirects > MaxRedirects)
            fail(tooManyRedirectsText());
        else if (allows(target))
            QMetaObject::invokeMethod(reply, &QNetworkReply::redirectAllowed, Qt::QueuedConnection);
        else
            fail(redirectRefusalText(target));
    });
    // The declared length is refused before any of the body is read; the body is then counted
    // as it arrives, which also covers answers without a length and compressed ones.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, fail, maxBody] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBody)
            fail(tooLargeText(maxBody));
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, fail, maxBody] {
        if (!transfer->failure.isEmpty() || !reply->isOpen())
            return;
        const qint64 available = reply->bytesAvailable();
        if (transfer->body.size() + available > maxBody) {
            fail(tooLargeText(maxBody));
            return;
        }
        transfer->body += reply->read(available);
    });
    // First byte to last: a server that trickles the answer does not hold the caller beyond it.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [fail, deadlineMs] { fail(deadlineText(deadlineMs)); });
    deadline.start(deadlineMs);

    co_await reply.data();
    deadline.stop();
    if (!reply) {
        response.networkError = u"request cancelled"_s;
        co_return response;
    }
    if (transfer->failure.isEmpty() && reply->isOpen()) {
        const qint64 rest = reply->bytesAvailable();
        if (transfer->body.size() + rest > maxBody)
            transfer->failure = tooLargeText(maxBody);
        else if (rest > 0)
            transfer->body += reply->read(rest);
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the transport's (refused, reset, time-out, redirects); above are
    // the answer's own status, which the caller reads from `status`.
    const bool transportFailed = error != QNetworkReply::NoError && int(error) < 200;
    if (!transfer->failure.isEmpty()) {
        response.networkError = transfer->failure;
    } else if (error == QNetworkReply::TooManyRedirectsError
        || (*redirects > 0 && status.isValid() && status.toInt() < 200)) {
        // Qt ends a long user-verified redirect chain with an informational status and no
        // error instead of following on: that is a loop.
        response.networkError = tooManyRedirectsText();
    } else if (!transportFailed && status.isValid() && status.toInt() >= 200) {
        response.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = std::move(transfer->body);
    } else {
        response.networkError = reply->errorString();
    }
    reply->deleteLater();
    co_return response;
}

} // namespace vell
