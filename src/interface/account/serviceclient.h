// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/account/failure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <optional>

namespace vell {

class Bridge;

// What every endpoint that grants a session answers.
struct AuthResult {
    QString accessToken;
    QString refreshToken;
    Json user; // the service's record, kept whole

    // nullopt unless both tokens are non-empty strings and `user` is an object.
    static std::optional<AuthResult> fromJson(const Json &reply);
};

// The interface's only road to the member service: one request per operation, one error
// convention, no state, no retries. Callers decide when to refresh and what to show.
class ServiceClient : public QObject
{
    Q_OBJECT
public:
    // Every call gives up after this long without an answer and reports a network error.
    static constexpr int RequestTimeoutMs = 30000;

    // A reply's status and body as the calls give them: the parsed body (null when empty or not
    // JSON), or a service failure with the body's `error` and `message`, both cut to a sane length.
    static Result<Json> readReply(int status, const QByteArray &body);
    // Whether the service's configuration offers Apple sign-in.
    static bool appleSignInOffered(const Json &config);

    ServiceClient(Bridge *bridge, QUrl origin, QObject *parent = nullptr);

    QUrl origin() const { return m_origin; }

    QCoro::Task<Result<AuthResult>> login(QString email, QString password);
    QCoro::Task<Result<AuthResult>> refresh(QString refreshToken);
    QCoro::Task<Result<AuthResult>> social(QString provider, QString idToken);
    QCoro::Task<Result<AuthResult>> appleExchange(QString ticket, QString verifier);
    // The pairing record: code, url, pollToken, expiresAt.
    QCoro::Task<Result<Json>> deviceStart(QString deviceName, QString platform);
    // The whole reply: without `accessToken` while the phone has not answered.
    QCoro::Task<Result<Json>> devicePoll(QString pollToken);
    QCoro::Task<Result<Json>> config();
    // The reply's `user`.
    QCoro::Task<Result<Json>> profile(QString accessToken);
    // The reply's `analysis`; null when the service has none for `key` (404).
    QCoro::Task<Result<Json>> lyricsLookup(QString accessToken, QString key);
    QCoro::Task<Result<Json>> lyricsAnalyze(QString accessToken, Json body);
    // The most an analysis answer may take: the largest record the reader accepts, written as
    // UTF-8, fits with room to spare. A longer one fails as a service fault, not a network one.
    static constexpr qint64 MaxAnalysisBytes = 16 << 20;
    // The reply's `decks`.
    QCoro::Task<Result<Json>> lyricsDecks(QString accessToken);
    QCoro::Task<Result<Json>> lyricsAddCard(QString accessToken, Json body);

    // The page that starts Sign in with Apple; opened in the browser, never fetched here.
    QUrl appleStartUrl(const QString &challenge) const;

    // One request: the parsed body of a 2xx reply (null when empty), else the failure.
    // `maxBodyBytes` (0: the client's default) bounds the answer.
    QCoro::Task<Result<Json>> send(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
        std::optional<QString> bearer = std::nullopt, qint64 maxBodyBytes = 0);

    // Seconds left on a JSON Web Token at `nowMs`: 0 for anything unreadable or expired,
    // nullopt when the payload has no numeric `exp` (callers treat that as expired).
    static std::optional<double> tokenSecondsLeft(
        const QString &token, qint64 nowMs = QDateTime::currentMSecsSinceEpoch());

private:
    QCoro::Task<Result<AuthResult>> grant(QString path, Json body);
    QCoro::Task<Result<Json>> field(QByteArray method, QString path, const char *name, std::optional<Json> body,
        std::optional<QString> bearer, qint64 maxBodyBytes = 0);

    Bridge *m_bridge;
    QUrl m_origin;
};

} // namespace vell
