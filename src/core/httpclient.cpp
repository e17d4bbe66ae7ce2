// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpclient.h"

#include "core/deployment.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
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
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void removeHeaders(HttpHeaders &headers, std::initializer_list<QByteArrayView> names)
{
    headers.removeIf([&](const auto &pair) {
        return std::any_of(names.begin(), names.end(),
            [&](QByteArrayView name) { return QByteArrayView(pair.first).compare(name, Qt::CaseInsensitive) == 0; });
    });
}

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
    QElapsedTimer clock;
    clock.start();

    // Redirects are followed here rather than by Qt, which would carry every header along:
    // credentials stay with the origin they were meant for.
    for (int redirects = 0;; ++redirects) {
        const qint64 leftMs = deadlineMs - clock.elapsed();
        if (leftMs <= 0) {
            response.networkError = deadlineText(deadlineMs);
            co_return response;
        }
        QNetworkRequest req(request.url);
        for (const auto &[name, value] : request.headers)
            req.setRawHeader(name, value);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QPointer<QNetworkReply> reply = m_nam.sendCustomRequest(req, request.method, request.body);
        // Without a bound Qt's network thread buffers whatever arrives while this thread is busy.
        // A request with a body (any custom verb) reaches that thread only a turn of the event
        // loop later, and a bound set before is lost on the way: it is said again then.
        reply->setReadBufferSize(ReadBufferBytes);
        QTimer::singleShot(0, reply, [reply] { reply->setReadBufferSize(ReadBufferBytes); });
        auto transfer = std::make_shared<Transfer>();
        auto fail = [reply, transfer](QString text) {
            if (transfer->failure.isEmpty())
                transfer->failure = std::move(text);
            if (reply && reply->isRunning())
                reply->abort();
        };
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
        deadline.start(int(leftMs));

        co_await reply.data();
        deadline.stop();
        if (!reply) {
            response.networkError = u"request cancelled"_s;
            co_return response;
        }
        reply->deleteLater();
        if (transfer->failure.isEmpty() && reply->isOpen()) {
            const qint64 rest = reply->bytesAvailable();
            if (transfer->body.size() + rest > maxBody)
                transfer->failure = tooLargeText(maxBody);
            else if (rest > 0)
                transfer->body += reply->read(rest);
        }
        if (!transfer->failure.isEmpty()) {
            response.networkError = transfer->failure;
            co_return response;
        }
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Errors below 200 are the transport's (refused, reset, time-out); above are the
        // answer's own status, which the caller reads from `status`.
        const bool transportFailed = error != QNetworkReply::NoError && int(error) < 200;
        if (transportFailed || !status.isValid() || status.toInt() < 200) {
            response.networkError = reply->errorString();
            co_return response;
        }
        const QByteArray location = reply->rawHeader("Location");
        if (isRedirect(status.toInt()) && !location.isEmpty()) {
            const QUrl target = request.url.resolved(QUrl::fromEncoded(location));
            if (redirects >= MaxRedirects) {
                response.networkError = tooManyRedirectsText();
                co_return response;
            }
            // Never from https down to plain http, and never outside the allowed origins.
            if (!allows(target) || (request.url.scheme() == u"https" && target.scheme() != u"https")) {
                response.networkError = redirectRefusalText(target);
                co_return response;
            }
            if (!sameOrigin(target, request.url))
                removeHeaders(request.headers, { "Authorization", "Cookie" });
            // As browsers do: 303 asks for a GET; 301 and 302 turn a POST into one.
            const int code = status.toInt();
            if ((code == 303 && request.method != "HEAD")
                || ((code == 301 || code == 302) && request.method == "POST")) {
                request.method = "GET";
                request.body.clear();
                removeHeaders(request.headers, { "Content-Type", "Content-Length" });
            }
            request.url = target;
            continue;
        }
        response.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = std::move(transfer->body);
        co_return response;
    }
}

} // namespace vell
