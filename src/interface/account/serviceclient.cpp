// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/serviceclient.h"

#include "core/boundedtext.h"
#include "core/httpclient.h"
#include "interface/bridge/bridge.h"

#include <QUrlQuery>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

std::optional<AuthResult> AuthResult::fromJson(const Json &reply)
{
    const QString access = stringAt(reply, "accessToken");
    const QString refresh = stringAt(reply, "refreshToken");
    if (access.isEmpty() || refresh.isEmpty() || !reply.contains("user") || !reply["user"].is_object())
        return std::nullopt;
    return AuthResult { access, refresh, reply["user"] };
}

ServiceClient::ServiceClient(Bridge *bridge, QUrl origin, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_origin(std::move(origin))
{ }

QCoro::Task<Result<Json>> ServiceClient::send(
    QByteArray method, QString path, std::optional<Json> body, std::optional<QString> bearer, qint64 maxBodyBytes)
{
    FetchRequest request;
    request.url = QUrl(m_origin.toString(QUrl::StripTrailingSlash) + u"/api/v1"_s + path);
    request.method = method;
    // Every request says JSON, GET requests without a body included: the service expects it.
    request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
    if (bearer)
        request.headers.append(QPair<QByteArray, QByteArray>("Authorization", "Bearer " + bearer->toUtf8()));
    if (body)
        request.body = QByteArray::fromStdString(dumpJson(*body));
    request.timeoutMs = RequestTimeoutMs;
    request.maxBodyBytes = maxBodyBytes;

    const FetchResponse response = co_await m_bridge->shellFetch(std::move(request));
    if (response.failed() && maxBodyBytes > 0 && response.networkError == HttpClient::tooLargeText(maxBodyBytes))
        co_return Failure::other(response.networkError); // the service's fault: trying again sends the same
    if (response.failed())
        co_return Failure::network(response.networkError);
    co_return readReply(response.status, response.body);
}

Result<Json> ServiceClient::readReply(int status, const QByteArray &body)
{
    Json parsed = nullptr;
    if (!body.isEmpty()) {
        parsed = parseJson(body, jsonlimits::answer);
        if (parsed.is_discarded())
            parsed = nullptr; // a proxy's HTML page is no body at all
    }
    if (status < 200 || status > 299) {
        std::optional<QString> code;
        if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
            code = bounded::message(fromStd(parsed["error"].get<std::string>()));
        QString message = bounded::message(stringAt(parsed, "message"));
        if (message.isEmpty())
            message = code.value_or(QString());
        if (message.isEmpty())
            message = u"HTTP %1"_s.arg(status);
        return Failure::service(status, message, code, parsed);
    }
    return parsed;
}

bool ServiceClient::appleSignInOffered(const Json &config)
{
    // Only an explicit true offers the button.
    return config.is_object() && config.contains("vell") && config["vell"].is_object()
        && config["vell"].contains("appleSignIn") && config["vell"]["appleSignIn"] == Json(true);
}

QCoro::Task<Result<AuthResult>> ServiceClient::grant(QString path, Json body)
{
    const Result<Json> reply = co_await send("POST", path, std::move(body));
    if (!reply)
        co_return reply.failure();
    if (auto auth = AuthResult::fromJson(reply.value()))
        co_return *auth;
    co_return Failure::other(u"the service sent a sign-in reply without tokens"_s);
}

QCoro::Task<Result<Json>> ServiceClient::field(QByteArray method, QString path, const char *name,
    std::optional<Json> body, std::optional<QString> bearer, qint64 maxBodyBytes)
{
    const Result<Json> reply = co_await send(method, path, std::move(body), std::move(bearer), maxBodyBytes);
    if (!reply)
        co_return reply.failure();
    const Json &value = reply.value();
    if (value.is_object() && value.contains(name))
        co_return value[name];
    co_return Json(nullptr);
}

QCoro::Task<Result<AuthResult>> ServiceClient::login(QString email, QString password)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    co_return co_await grant(u"/auth/login"_s, std::move(body));
}

QCoro::Task<Result<AuthResult>> ServiceClient::refresh(QString refreshToken)
{
    Json body = Json::object();
    body["refreshToken"] = toStd(refreshToken);
    co_return co_await grant(u"/auth/refresh"_s, std::move(body));
}

QCoro::Task<Result<AuthResult>> ServiceClient::social(QString provider, QString idToken)
{
    Json body = Json::object();
    body["provider"] = toStd(provider);
    body["idToken"] = toStd(idToken);
    co_return co_await grant(u"/auth/social"_s, std::move(body));
}

QCoro::Task<Result<AuthResult>> ServiceClient::appleExchange(QString ticket, QString verifier)
{
    Json body = Json::object();
    body["ticket"] = toStd(ticket);
    body["verifier"] = toStd(verifier);
    co_return co_await grant(u"/auth/apple/web/exchange"_s, std::move(body));
}

QCoro::Task<Result<Json>> ServiceClient::deviceStart(QString deviceName, QString platform)
{
    Json body = Json::object();
    body["deviceName"] = toStd(deviceName);
    body["platform"] = toStd(platform);
    co_return co_await send("POST", u"/auth/device/start"_s, std::move(body));
}

QCoro::Task<Result<Json>> ServiceClient::devicePoll(QString pollToken)
{
    Json body = Json::object();
    body["pollToken"] = toStd(pollToken);
    co_return co_await send("POST", u"/auth/device/poll"_s, std::move(body));
}

QCoro::Task<Result<Json>> ServiceClient::config()
{
    co_return co_await send("GET", u"/config"_s);
}

QCoro::Task<Result<Json>> ServiceClient::profile(QString accessToken)
{
    co_return co_await field("GET", u"/users/me"_s, "user", std::nullopt, std::move(accessToken));
}

QCoro::Task<Result<Json>> ServiceClient::lyricsLookup(QString accessToken, QString key)
{
    const QString path = u"/lyrics/analysis/"_s + QString::fromUtf8(QUrl::toPercentEncoding(key));
    Result<Json> reply
        = co_await field("GET", path, "analysis", std::nullopt, std::move(accessToken), MaxAnalysisBytes);
    if (!reply && reply.failure().isService(404))
        co_return Json(nullptr);
    co_return reply;
}

QCoro::Task<Result<Json>> ServiceClient::lyricsAnalyze(QString accessToken, Json body)
{
    co_return co_await send("POST", u"/lyrics/analyze"_s, std::move(body), std::move(accessToken), MaxAnalysisBytes);
}

QCoro::Task<Result<Json>> ServiceClient::lyricsDecks(QString accessToken)
{
    co_return co_await field("GET", u"/lyrics/decks"_s, "decks", std::nullopt, std::move(accessToken));
}

QCoro::Task<Result<Json>> ServiceClient::lyricsAddCard(QString accessToken, Json body)
{
    co_return co_await send("POST", u"/lyrics/cards"_s, std::move(body), std::move(accessToken));
}

QUrl ServiceClient::appleStartUrl(const QString &challenge) const
{
    return QUrl(m_origin.toString(QUrl::StripTrailingSlash) + u"/api/v1/auth/apple/web/start?challenge="_s + challenge);
}

std::optional<double> ServiceClient::tokenSecondsLeft(const QString &token, qint64 nowMs)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return 0.0;
    QByteArray payload = parts.at(1).toLatin1();
    payload.replace('-', '+').replace('_', '/');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return 0.0;
    const Json claims = parseJson(*decoded, jsonlimits::answer);
    if (claims.is_discarded())
        return 0.0;
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number())
        return std::nullopt;
    const double left = claims["exp"].get<double>() - double(nowMs) / 1000.0;
    // An expiry beyond any clock is no expiry to trust: the token is renewed.
    return std::isfinite(left) ? std::max(0.0, left) : 0.0;
}

} // namespace vell
