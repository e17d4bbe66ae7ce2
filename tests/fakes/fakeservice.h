// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakes/fakehttpserver.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace vell::fakes {

// The member service under "/api/v1" on a FakeHttpServer, with its real statuses and bodies:
// sign-in, refresh (rotating), Google and Apple sign-in, phone pairing, configuration, profile,
// analyses, decks and cards. Also the Google authorization page and token endpoint
// ("/google/auth", "/google/token", PKCE checked) and an error-report ingest that records
// envelopes ("/api/{project}/envelope/"). Outcomes are scripted through the server's script().
class FakeService
{
public:
    struct Account {
        QString email;
        QString password; // empty: social sign-in only
        Json user;
    };
    struct Pairing {
        QString code; // eight characters, shown as four, hyphen, four
        QString pollToken;
        QDateTime expiresAt;
        QString state = QStringLiteral("pending"); // "pending", "allowed", "denied"
        QString deviceName;
        QString platform;
    };
    // A deck of a member's phone-app account; a lyric deck holds cards from lyrics of one language.
    struct Deck {
        QString id;
        QString title;
        bool lyrics = false;
        QString language;
        int cardCount = 0;
        QStringList cards; // "kind|front" of the cards added here
    };
    struct Envelope {
        QByteArray auth; // the auth header as sent
        QByteArray body;
        QList<Json> items; // each item's payload, parsed (envelope header first)
    };

    // The demo account of the README: password sign-in and a standing upload token.
    static constexpr auto DemoEmail = "mika@example.com";
    static constexpr auto DemoPassword = "sing-along";
    static constexpr auto DemoUploadToken = "vell-demo-upload-token";
    static constexpr auto IngestKey = "0123456789abcdef0123456789abcdef";

    explicit FakeService(FakeHttpServer &server);
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    // Adds an account; its refresh tokens and access tokens are issued on sign-in.
    void addAccount(Account account);
    // Makes `token` a refresh token of the account with `email` (an upload token).
    void grantRefreshToken(const QString &email, const QString &token);
    bool appleSignIn = true;
    int accessLifetimeSeconds = 900;
    int pairingLifetimeSeconds = 300;
    QString googleClientId;

    // Answers the phone would give: allow, or deny, the pairing with `code` (hyphen optional).
    bool allowPairing(const QString &code, const QString &email = QString::fromLatin1(DemoEmail));
    bool denyPairing(const QString &code);
    const QList<Pairing> &pairings() const { return m_pairings; }

    // The analyses the service keeps, by analysis key: those it made and those added here.
    void addAnalysis(const QString &key, Json analysis);
    const QHash<QString, Json> &analyses() const { return m_analyses; }

    // A service that answers lookups and runs with a hostile form of the analysis it keeps: twenty
    // thousand tokens a line, five thousand spans each over every token, token offsets past the
    // end of the line, or a 40 MB translation; or with the most spans a reader accepts (two a
    // token), each over every token.
    enum class Hostile { None, TokenFlood, SpansOverEverything, OffsetsOutside, Answer40MB, SpansAtTheBound };
    // By the name of the command line: "flood", "spans", "offsets", "40mb", "widest"; nothing for others.
    static std::optional<Hostile> hostileNamed(const QString &name);
    Hostile hostileAnalysis = Hostile::None;
    static Json makeHostile(Json analysis, Hostile how);

    const QList<Envelope> &envelopes() const { return m_envelopes; }
    // The member's decks, in the service's order. The demo member starts with one deck that holds no
    // lyric cards; other members with none.
    QList<Deck> &decks(const QString &email = QString::fromLatin1(DemoEmail));
    // Every card request received, as sent.
    const QList<Json> &cardRequests() const { return m_cardRequests; }
    // The next `times` card requests fail: with `status` and `code`, or, with status 0, without an answer
    // (the connection closes before the reply is whole).
    void failCards(int status, const QString &code = {}, int times = 1);
    FakeHttpServer &server() const { return m_server; }
    // Refresh tokens that are valid now (rotated ones are gone).
    QStringList liveRefreshTokens() const;

    // A JSON Web Token (unsigned) whose payload carries `exp`, and `sub` when given.
    static QString makeJwt(qint64 exp, const QString &sub = {});
    static QString s256(const QString &verifier);

private:
    FakeResponse grantFor(const QString &email);
    const Account *accountByEmail(const QString &email) const;
    std::optional<QString> bearerEmail(const FakeRequest &request) const;
    QString issue(int bytes) const;

    FakeHttpServer &m_server;
    QList<Account> m_accounts;
    QHash<QString, QString> m_refresh; // refresh token → e-mail
    QHash<QString, QString> m_access; // access token → e-mail
    QHash<QString, QString> m_googleCodes; // code → challenge
    QHash<QString, QString> m_googleIdTokens; // id token → e-mail
    QHash<QString, QString> m_appleTickets; // ticket → challenge
    QList<Pairing> m_pairings;
    QList<Envelope> m_envelopes;
    QHash<QString, QList<Deck>> m_decks; // e-mail → decks
    QList<Json> m_cardRequests;
    int m_nextDeck = 1;
    QHash<QString, Json> m_analyses;
};

} // namespace vell::fakes
