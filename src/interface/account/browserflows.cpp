// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/browserflows.h"

#include "interface/bridge/bridge.h"

#include <QPointer>
#include <QUrlQuery>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// Form encoding with blanks as "+", as the authorization endpoint documents.
QByteArray formPair(const QString &key, const QString &value)
{
    QByteArray encoded = QUrl::toPercentEncoding(value, " ");
    encoded.replace(' ', '+');
    return QUrl::toPercentEncoding(key) + '=' + encoded;
}

QByteArray form(std::initializer_list<std::pair<QString, QString>> fields)
{
    QByteArrayList parts;
    for (const auto &[k, v] : fields)
        parts << formPair(k, v);
    return parts.join('&');
}

std::optional<QString> queryItem(const QUrl &url, const QString &key)
{
    const QUrlQuery query(url);
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

Message providerFailed(const QString &provider)
{
    return { u"login.providerFailed"_s, { { u"provider"_s, provider } } };
}

} // namespace

BrowserFlows::BrowserFlows(
    ServiceClient *service, Bridge *bridge, DeepLinkWaiter *links, Deployment deployment, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_bridge(bridge)
    , m_links(links)
    , m_deployment(std::move(deployment))
{ }

QString BrowserFlows::googleRedirectUri() const
{
    return m_deployment.googleScheme() + u":/oauth2redirect"_s;
}

QUrl BrowserFlows::googleAuthUrl(const PkcePair &pkce, const QString &state) const
{
    const QByteArray query = form({
        { u"client_id"_s, m_deployment.googleClientId },
        { u"redirect_uri"_s, googleRedirectUri() },
        { u"response_type"_s, u"code"_s },
        { u"scope"_s, u"openid email profile"_s },
        { u"code_challenge"_s, pkce.challenge },
        { u"code_challenge_method"_s, u"S256"_s },
        { u"state"_s, state },
        { u"prompt"_s, u"select_account"_s },
    });
    QUrl url = m_deployment.googleAuthEndpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QByteArray BrowserFlows::googleTokenForm(const QString &code, const QString &verifier) const
{
    return form({
        { u"client_id"_s, m_deployment.googleClientId },
        { u"code"_s, code },
        { u"code_verifier"_s, verifier },
        { u"grant_type"_s, u"authorization_code"_s },
        { u"redirect_uri"_s, googleRedirectUri() },
    });
}

QCoro::Task<Result<AuthResult>> BrowserFlows::google(std::shared_ptr<CancelSignal> cancel)
{
    const PkcePair pkce = PkcePair::make();
    const QString state = randomBase64Url(16);
    QPointer<BrowserFlows> self(this);

    // Wait first, so a browser that answers at once is not missed.
    auto waiting = m_links->wait(googleRedirectUri(), cancel, linkTimeoutMs);
    if (const QUrl page = googleAuthUrl(pkce, state); !m_bridge->openExternal(page))
        Q_EMIT browserUnavailable(page);
    const Result<QUrl> link = co_await std::move(waiting);
    if (!self)
        co_return Failure::deepLink(u"aborted"_s);
    if (!link)
        co_return link.failure();

    if (const auto error = queryItem(link.value(), u"error"_s); error && !error->isEmpty())
        co_return Failure::deepLink(*error);
    const auto code = queryItem(link.value(), u"code"_s);
    // A link that is not the answer to this attempt never reaches the token endpoint.
    if (queryItem(link.value(), u"state"_s) != state || !code || code->isEmpty())
        co_return Failure::shown({ u"login.googleBadReply"_s, {} });

    FetchRequest request;
    request.url = m_deployment.googleTokenEndpoint;
    request.method = "POST";
    request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded"));
    request.body = googleTokenForm(*code, pkce.verifier);
    request.timeoutMs = ServiceClient::RequestTimeoutMs;
    const FetchResponse response = co_await m_bridge->shellFetch(std::move(request));
    if (!self)
        co_return Failure::deepLink(u"aborted"_s);
    if (cancel && cancel->fired())
        co_return Failure::deepLink(u"aborted"_s);
    if (response.failed())
        co_return Failure::network(response.networkError);
    Json reply = parseJson(response.body);
    if (!reply.is_object())
        reply = Json::object();
    const QString idToken = stringAt(reply, "id_token");
    if (!response.ok() || idToken.isEmpty()) {
        const QString description = stringAt(reply, "error_description");
        if (!description.isEmpty())
            co_return Failure::other(description);
        co_return Failure::shown(providerFailed(u"Google"_s));
    }
    co_return co_await m_service->social(u"google"_s, idToken);
}

QCoro::Task<Result<AuthResult>> BrowserFlows::apple(std::shared_ptr<CancelSignal> cancel)
{
    const PkcePair pkce = PkcePair::make();
    QPointer<BrowserFlows> self(this);
    auto waiting = m_links->wait(QString::fromLatin1(AppleReturn), cancel, linkTimeoutMs);
    if (const QUrl page = m_service->appleStartUrl(pkce.challenge); !m_bridge->openExternal(page))
        Q_EMIT browserUnavailable(page);
    const Result<QUrl> link = co_await std::move(waiting);
    if (!self)
        co_return Failure::deepLink(u"aborted"_s);
    if (!link)
        co_return link.failure();
    const auto ticket = queryItem(link.value(), u"ticket"_s);
    if (!ticket || ticket->isEmpty())
        co_return Failure::shown({ u"login.appleIncomplete"_s, {} });
    co_return co_await m_service->appleExchange(*ticket, pkce.verifier);
}

} // namespace vell
