// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <variant>

namespace vell {

// Catalog key and placeholder values of a text shown to the member.
struct Message {
    QString key;
    QVariantMap values;
    bool operator==(const Message &) const = default;
};

// Why a call to the service (or a step around it) did not give its value. A reply outside
// 200–299 is a service error; no reply at all is a network error; anything else (the credential
// store refusing, a provider's odd answer) carries just its message.
struct Failure {
    enum class Kind { Network, Service, DeepLink, Other };

    Kind kind = Kind::Other;
    QString message;
    int status = 0; // service errors only
    std::optional<QString> code; // the reply body's `error` field
    Json body; // the parsed reply body, or null
    std::optional<Message> text; // a catalog text to show instead of `message`

    bool isNetwork() const { return kind == Kind::Network; }
    bool isService() const { return kind == Kind::Service; }
    bool isService(int wanted) const { return kind == Kind::Service && status == wanted; }
    // A deep-link wait that ended without a link: "timeout", "aborted", or the provider's error.
    bool isDeepLink() const { return kind == Kind::DeepLink; }

    static Failure network(QString message) { return { Kind::Network, std::move(message), 0, {}, nullptr, {} }; }
    static Failure other(QString message) { return { Kind::Other, std::move(message), 0, {}, nullptr, {} }; }
    static Failure deepLink(QString reason) { return { Kind::DeepLink, std::move(reason), 0, {}, nullptr, {} }; }
    static Failure shown(Message text) { return { Kind::Other, {}, 0, {}, nullptr, std::move(text) }; }
    static Failure service(int status, QString message, std::optional<QString> code = std::nullopt, Json body = nullptr)
    {
        return { Kind::Service, std::move(message), status, std::move(code), std::move(body), {} };
    }
};

// A value or the failure that took its place.
template<typename T> class Result
{
public:
    Result()
        : m_value(Failure::other(QStringLiteral("no result")))
    { }
    Result(T value)
        : m_value(std::move(value))
    { }
    Result(Failure failure)
        : m_value(std::move(failure))
    { }

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(m_value); }
    T &value() { return std::get<T>(m_value); }
    const Failure &failure() const { return std::get<Failure>(m_value); }

private:
    std::variant<T, Failure> m_value;
};

// The value of an operation that yields nothing but can fail.
struct Done {
};

} // namespace vell
