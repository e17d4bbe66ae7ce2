// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakeservice.h"

#include "fakes/fakeanalysis.h"
#include "interface/learn/cards/cardstore.h"
#include "interface/text/analysiskey.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace vell::fakes {

using namespace Qt::StringLiterals;

namespace {

FakeResponse error(int status, const QString &code, const QString &message)
{
    Json body = Json::object();
    body["error"] = toStd(code);
    body["message"] = toStd(message);
    return FakeResponse::json(body, status);
}

Json bodyOf(const FakeRequest &request)
{
    Json body = parseJson(request.body);
    return body.is_object() ? body : Json::object();
}

QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

FakeResponse redirect(const QString &location)
{
    FakeResponse response = FakeResponse::empty(302);
    response.headers.append(QPair<QByteArray, QByteArray>("Location", location.toUtf8()));
    return response;
}

QString normalisedCode(QString code)
{
    return code.remove(u'-').trimmed().toUpper();
}

} // namespace

FakeService::FakeService(FakeHttpServer &server)
    : m_server(server)
{
    const QString api = u"/api/v1"_s;

    server.route("POST", api + u"/auth/login"_s, [this](const FakeRequest &r) {
        const Json body = bodyOf(r);
        const QString email = stringAt(body, "email");
        const QString password = stringAt(body, "password");
        if (email.isEmpty() || password.isEmpty() || !email.contains(u'@'))
            return error(400, u"invalid_request"_s, u"Email and password are required"_s);
        const Account *account = accountByEmail(email);
        if (account && account->password.isEmpty())
            return error(401, u"social_only"_s, u"This account uses social login"_s);
        if (!account || account->password != password)
            return error(401, u"invalid_credentials"_s, u"Invalid email or password"_s);
        return grantFor(account->email);
    });

    server.route("POST", api + u"/auth/refresh"_s, [this](const FakeRequest &r) {
        const QString token = stringAt(bodyOf(r), "refreshToken");
        const auto it = m_refresh.constFind(token);
        if (token.isEmpty() || it == m_refresh.cend())
            return error(401, u"invalid_token"_s, u"Invalid or expired refresh token"_s);
        const QString email = *it;
        // Refresh tokens rotate: the old one is spent. A standing upload token stays valid.
        if (token != QString::fromLatin1(DemoUploadToken))
            m_refresh.remove(token);
        return grantFor(email);
    });

    server.route("POST", api + u"/auth/social"_s, [this](const FakeRequest &r) {
        const Json body = bodyOf(r);
        if (stringAt(body, "provider") != u"google")
            return error(400, u"invalid_provider"_s, u"Unsupported provider"_s);
        const auto it = m_googleIdTokens.constFind(stringAt(body, "idToken"));
        if (it == m_googleIdTokens.cend())
            return error(401, u"invalid_token"_s, u"Google sign-in could not be verified"_s);
        if (!accountByEmail(*it))
            return error(409, u"no_account"_s, u"No Orrin Mabble account uses this Google address yet"_s);
        return grantFor(*it);
    });

    server.route("GET", api + u"/auth/apple/web/start"_s, [this](const FakeRequest &r) {
        const QString challenge = r.param(u"challenge").value_or(QString());
        if (challenge.size() != 43)
            return FakeResponse::text("missing challenge", 400);
        // The real page runs Sign in with Apple first; this one signs in the demo member at once.
        const QString ticket = issue(18);
        m_appleTickets.insert(ticket, challenge);
        return redirect(u"mabblevell://auth/apple?ticket="_s + ticket);
    });

    server.route("POST", api + u"/auth/apple/web/exchange"_s, [this](const FakeRequest &r) {
        const Json body = bodyOf(r);
        const auto it = m_appleTickets.constFind(stringAt(body, "ticket"));
        if (it == m_appleTickets.cend())
            return error(400, u"invalid_ticket"_s, u"This Apple sign-in has expired"_s);
        const QString challenge = *it;
        m_appleTickets.remove(it.key());
        if (s256(stringAt(body, "verifier")) != challenge)
            return error(400, u"invalid_verifier"_s, u"Apple sign-in could not be verified"_s);
        return grantFor(QString::fromLatin1(DemoEmail));
    });

    server.route("POST", api + u"/auth/device/start"_s, [this](const FakeRequest &r) {
        const Json body = bodyOf(r);
        Pairing pairing;
        static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
        for (int i = 0; i < 8; ++i)
            pairing.code += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
        pairing.pollToken = issue(24);
        pairing.expiresAt = QDateTime::currentDateTimeUtc().addSecs(pairingLifetimeSeconds);
        pairing.deviceName = stringAt(body, "deviceName");
        pairing.platform = stringAt(body, "platform");
        if (pairing.deviceName.isEmpty())
            return error(400, u"invalid_request"_s, u"deviceName is required"_s);
        m_pairings.append(pairing);
        Json reply = Json::object();
        reply["code"] = toStd(pairing.code);
        reply["url"] = toStd(m_server.origin().toString() + u"/pair?code="_s + pairing.code);
        reply["pollToken"] = toStd(pairing.pollToken);
        reply["expiresAt"] = toStd(pairing.expiresAt.toString(Qt::ISODateWithMs));
        return FakeResponse::json(reply);
    });

    server.route("POST", api + u"/auth/device/poll"_s, [this](const FakeRequest &r) {
        const QString token = stringAt(bodyOf(r), "pollToken");
        for (qsizetype i = 0; i < m_pairings.size(); ++i) {
            Pairing &p = m_pairings[i];
            if (p.pollToken != token)
                continue;
            if (p.state == u"denied")
                return error(403, u"denied"_s, u"Pairing was denied on the phone"_s);
            if (QDateTime::currentDateTimeUtc() >= p.expiresAt)
                return error(410, u"expired"_s, u"This pairing has expired"_s);
            if (p.state == u"allowed") {
                m_pairings.removeAt(i);
                return grantFor(QString::fromLatin1(DemoEmail));
            }
            Json pending = Json::object();
            pending["status"] = "pending";
            return FakeResponse::json(pending);
        }
        return error(404, u"not_found"_s, u"Unknown pairing"_s);
    });

    // Stands in for the phone app's answer: POST /fake/device/allow?code=ABCD-EFGH (or /deny).
    server.route("POST", u"/fake/device/allow"_s, [this](const FakeRequest &r) {
        return allowPairing(r.param(u"code").value_or(QString())) ? FakeResponse::text("allowed\n")
                                                                  : FakeResponse::text("no such pairing\n", 404);
    });
    server.route("POST", u"/fake/device/deny"_s, [this](const FakeRequest &r) {
        return denyPairing(r.param(u"code").value_or(QString())) ? FakeResponse::text("denied\n")
                                                                 : FakeResponse::text("no such pairing\n", 404);
    });
    // What the QR Code leads to on a phone without the app.
    server.route("GET", u"/pair"_s, [](const FakeRequest &) {
        return FakeResponse::text("Open this page with the Orrin Mabble app to sign in.\n");
    });

    server.route("GET", api + u"/config"_s, [this](const FakeRequest &) {
        Json reply = Json::object();
        reply["vell"] = Json::object();
        reply["vell"]["appleSignIn"] = appleSignIn;
        return FakeResponse::json(reply);
    });

    server.route("GET", api + u"/users/me"_s, [this](const FakeRequest &r) {
        const auto email = bearerEmail(r);
        if (!email)
            return error(401, u"unauthorized"_s, u"Missing or expired access token"_s);
        Json reply = Json::object();
        reply["user"] = accountByEmail(*email)->user;
        return FakeResponse::json(reply);
    });

    server.routePrefix("GET", api + u"/lyrics/analysis/"_s, [this, api](const FakeRequest &r) {
        if (!bearerEmail(r))
            return error(401, u"unauthorized"_s, u"Missing or expired access token"_s);
        const auto it = m_analyses.constFind(r.path.mid(api.size() + 17));
        if (it == m_analyses.cend())
            return error(404, u"not_found"_s, u"No analysis for this key"_s);
        Json reply = Json::object();
        reply["analysis"] = makeHostile(*it, hostileAnalysis);
        return FakeResponse::json(reply);
    });
    // Analyses the lines and keeps the result under the key a client computes for them.
    server.route("POST", api + u"/lyrics/analyze"_s, [this](const FakeRequest &r) {
        if (!bearerEmail(r))
            return error(401, u"unauthorized"_s, u"Missing or expired access token"_s);
        const Json body = bodyOf(r);
        const Json lines = body.value("lines", Json(nullptr));
        if (!lines.is_array() || lines.empty() || !body.value("lang", Json(nullptr)).is_string()
            || !body.value("gloss", Json(nullptr)).is_string())
            return error(400, u"invalid_request"_s, u"lang, gloss and lines are required"_s);
        QStringList texts;
        for (const Json &line : lines) {
            if (!line.is_string())
                return error(400, u"invalid_request"_s, u"lines must be texts"_s);
            texts << fromStd(line.get<std::string>());
        }
        const QString lang = stringAt(body, "lang");
        const QString gloss = stringAt(body, "gloss");
        const QString key = analysisKey(lang, gloss, texts);
        m_analyses.insert(key, sketchAnalysis(lang, gloss, texts));
        Json reply = Json::object();
        reply["analysis"] = makeHostile(m_analyses.value(key), hostileAnalysis);
        reply["key"] = toStd(key);
        return FakeResponse::json(reply);
    });
    server.route("GET", api + u"/lyrics/decks"_s, [this](const FakeRequest &r) {
        const auto email = bearerEmail(r);
        if (!email)
            return error(401, u"unauthorized"_s, u"Missing or expired access token"_s);
        Json list = Json::array();
        for (const Deck &deck : decks(*email)) {
            Json d = Json::object();
            d["id"] = toStd(deck.id);
            d["title"] = toStd(deck.title);
            d["lyrics"] = deck.lyrics;
            if (deck.lyrics)
                d["language"] = toStd(deck.language);
            d["cardCount"] = deck.cardCount;
            list.push_back(std::move(d));
        }
        Json reply = Json::object();
        reply["decks"] = std::move(list);
        return FakeResponse::json(reply);
    });
    server.route("POST", api + u"/lyrics/cards"_s, [this](const FakeRequest &r) {
        const auto email = bearerEmail(r);
        if (!email)
            return error(401, u"unauthorized"_s, u"Missing or expired access token"_s);
        const Json body = bodyOf(r);
        m_cardRequests.append(body);
        const QString lang = stringAt(body, "lang");
        const QString kind = stringAt(body, "kind");
        const QString front = stringAt(body, "front");
        if (lang.isEmpty() || front.isEmpty() || (kind != u"word" && kind != u"phrase" && kind != u"grammar")
            || !body.contains("line") || !body["line"].is_object() || stringAt(body["line"], "text").isEmpty())
            return error(400, u"invalid_request"_s, u"A card needs lang, kind, front and line.text"_s);
        QList<Deck> &list = decks(*email);
        Deck *deck = nullptr;
        bool created = false;
        auto create = [&](const QString &title) {
            list.append({ u"d-%1"_s.arg(m_nextDeck++), title, true, lang, 0, {} });
            created = true;
            return &list.last();
        };
        if (body.contains("deckId")) {
            for (Deck &d : list)
                if (d.id == stringAt(body, "deckId"))
                    deck = &d;
            if (!deck)
                return error(404, u"not_found"_s, u"No such deck"_s);
        } else if (body.contains("newDeckTitle")) {
            const QString title = stringAt(body, "newDeckTitle").trimmed();
            if (title.isEmpty() || title.size() > 60)
                return error(400, u"invalid_request"_s, u"A new deck needs a title of 1 to 60 characters"_s);
            deck = create(title);
        } else {
            for (Deck &d : list)
                if (!deck && d.lyrics && d.language == lang)
                    deck = &d;
            if (!deck)
                deck = create(cards::defaultDeckTitle(lang, stringAt(body, "gloss")));
        }
        const QString card = kind + u'|' + front;
        const bool duplicate = deck->cards.contains(card);
        if (!duplicate) {
            deck->cards.append(card);
            ++deck->cardCount;
        }
        Json reply = Json::object();
        reply["deckId"] = toStd(deck->id);
        reply["deckTitle"] = toStd(deck->title);
        reply["created"] = created;
        reply["duplicate"] = duplicate;
        return FakeResponse::json(reply);
    });

    // Makes the next card save fail, for trying the error notices by hand:
    // POST /fake/cards/fail?status=409 (or &code=forbidden_published, or status=0 for no answer).
    server.route("POST", u"/fake/cards/fail"_s, [this](const FakeRequest &r) {
        bool ok = false;
        const int status = r.param(u"status").value_or(QString()).toInt(&ok);
        if (!ok || (status != 0 && (status < 400 || status > 599)))
            return FakeResponse::text("status must be 0 or 400 to 599\n", 400);
        failCards(status, r.param(u"code").value_or(QString()));
        return FakeResponse::text("the next card save fails\n");
    });

    // Google's authorization page: the member picks the demo account at once and the browser
    // goes back to the program's redirect with a code bound to the PKCE challenge.
    server.route("GET", u"/google/auth"_s, [this](const FakeRequest &r) {
        const QString redirectUri = r.param(u"redirect_uri").value_or(QString());
        const QString state = r.param(u"state").value_or(QString());
        if (redirectUri.isEmpty() || r.param(u"response_type") != u"code"_s
            || r.param(u"code_challenge_method") != u"S256"_s
            || r.param(u"code_challenge").value_or(QString()).size() != 43)
            return FakeResponse::text("invalid_request", 400);
        if (!googleClientId.isEmpty() && r.param(u"client_id") != googleClientId)
            return redirect(redirectUri + u"?error=invalid_client&state="_s + state);
        const QString code = issue(16);
        m_googleCodes.insert(code, *r.param(u"code_challenge"));
        return redirect(
            redirectUri + u"?state="_s + QString::fromLatin1(QUrl::toPercentEncoding(state)) + u"&code="_s + code);
    });
    server.route("POST", u"/google/token"_s, [this](const FakeRequest &r) {
        const auto form = decodeForm(r.body);
        auto value = [&form](const QString &name) {
            for (const auto &[k, v] : form)
                if (k == name)
                    return v;
            return QString();
        };
        Json reply = Json::object();
        const auto it = m_googleCodes.constFind(value(u"code"_s));
        if (value(u"grant_type"_s) != u"authorization_code" || it == m_googleCodes.cend()) {
            reply["error"] = "invalid_grant";
            reply["error_description"] = "Malformed auth code.";
            return FakeResponse::json(reply, 400);
        }
        const QString challenge = *it;
        m_googleCodes.remove(it.key());
        if (s256(value(u"code_verifier"_s)) != challenge) {
            reply["error"] = "invalid_grant";
            reply["error_description"] = "Invalid code verifier.";
            return FakeResponse::json(reply, 400);
        }
        const QString idToken = makeJwt(QDateTime::currentSecsSinceEpoch() + 3600, QString::fromLatin1(DemoEmail));
        m_googleIdTokens.insert(idToken, QString::fromLatin1(DemoEmail));
        reply["access_token"] = toStd(issue(16));
        reply["expires_in"] = 3599;
        reply["id_token"] = toStd(idToken);
        reply["token_type"] = "Bearer";
        return FakeResponse::json(reply);
    });

    // The error-report ingest: one envelope per request, its key checked.
    server.routePrefix("POST", u"/api/"_s, [this](const FakeRequest &r) {
        if (!r.path.endsWith(u"/envelope/"_s))
            return FakeResponse::empty(404);
        const QByteArray auth = r.header("X-Sentry-Auth");
        if (!auth.contains(QByteArray(QByteArray("sentry_key=") + IngestKey)))
            return FakeResponse::json(Json { { "detail", "bad auth" } }, 401);
        Envelope envelope;
        envelope.auth = auth;
        envelope.body = r.body;
        qsizetype pos = 0;
        auto line = [&]() {
            qsizetype end = r.body.indexOf('\n', pos);
            if (end < 0)
                end = r.body.size();
            const QByteArray text = r.body.mid(pos, end - pos);
            pos = end + 1;
            return text;
        };
        envelope.items.append(parseJson(line()));
        while (pos < r.body.size()) {
            const Json header = parseJson(line());
            if (!header.is_object())
                break;
            if (header.contains("length") && header["length"].is_number_unsigned()) {
                const auto length = qsizetype(header["length"].get<quint64>());
                envelope.items.append(parseJson(r.body.mid(pos, length)));
                pos += length + 1;
            } else {
                envelope.items.append(parseJson(line()));
            }
        }
        m_envelopes.append(envelope);
        Json reply = Json::object();
        reply["id"] = envelope.items.first().value("event_id", "");
        return FakeResponse::json(reply);
    });

    Account demo;
    demo.email = QString::fromLatin1(DemoEmail);
    demo.password = QString::fromLatin1(DemoPassword);
    demo.user = Json::object();
    demo.user["id"] = "u-demo-1";
    demo.user["email"] = DemoEmail;
    demo.user["displayName"] = "Mika Sato";
    demo.user["plan"] = "free";
    addAccount(demo);
    grantRefreshToken(demo.email, QString::fromLatin1(DemoUploadToken));
}

void FakeService::addAccount(Account account)
{
    for (Account &a : m_accounts)
        if (a.email.compare(account.email, Qt::CaseInsensitive) == 0) {
            a = std::move(account);
            return;
        }
    m_accounts.append(std::move(account));
}

void FakeService::grantRefreshToken(const QString &email, const QString &token)
{
    m_refresh.insert(token, email);
}

bool FakeService::allowPairing(const QString &code, const QString &email)
{
    Q_UNUSED(email)
    for (Pairing &p : m_pairings)
        if (p.code == normalisedCode(code) && p.state == u"pending") {
            p.state = u"allowed"_s;
            return true;
        }
    return false;
}

bool FakeService::denyPairing(const QString &code)
{
    for (Pairing &p : m_pairings)
        if (p.code == normalisedCode(code) && p.state == u"pending") {
            p.state = u"denied"_s;
            return true;
        }
    return false;
}

QStringList FakeService::liveRefreshTokens() const
{
    return m_refresh.keys();
}

const FakeService::Account *FakeService::accountByEmail(const QString &email) const
{
    for (const Account &a : m_accounts)
        if (a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

std::optional<QString> FakeService::bearerEmail(const FakeRequest &request) const
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(header.mid(7));
    const auto it = m_access.constFind(token);
    if (it == m_access.cend())
        return std::nullopt;
    // The token's own `exp` decides, as on the real service.
    const QStringList parts = token.split(u'.');
    const auto payload = QByteArray::fromBase64(parts.value(1).toLatin1(), QByteArray::Base64UrlEncoding);
    const Json claims = parseJson(payload);
    if (!claims.is_object() || claims.value("exp", qint64(0)) <= QDateTime::currentSecsSinceEpoch())
        return std::nullopt;
    return *it;
}

std::optional<FakeService::Hostile> FakeService::hostileNamed(const QString &name)
{
    static const QHash<QString, Hostile> names { { u"flood"_s, Hostile::TokenFlood },
        { u"spans"_s, Hostile::SpansOverEverything }, { u"offsets"_s, Hostile::OffsetsOutside },
        { u"40mb"_s, Hostile::Answer40MB }, { u"widest"_s, Hostile::SpansAtTheBound } };
    const auto it = names.constFind(name);
    return it == names.cend() ? std::nullopt : std::optional(*it);
}

Json FakeService::makeHostile(Json analysis, Hostile how)
{
    if (how == Hostile::None || !analysis.is_object() || !analysis["lines"].is_array())
        return analysis;
    for (Json &line : analysis["lines"]) {
        Json &tokens = line["tokens"];
        const int length = int(fromStd(line.value("text", std::string())).size());
        switch (how) {
        case Hostile::TokenFlood: {
            Json flood = Json::array();
            for (int i = 0; i < 20000; ++i)
                flood.push_back(Json { { "s", 0 }, { "e", 0 }, { "t", "" }, { "k", "w" } });
            tokens = std::move(flood);
            break;
        }
        case Hostile::SpansOverEverything:
        case Hostile::SpansAtTheBound: {
            Json spans = Json::array();
            const int last = std::max(0, int(tokens.size()) - 1);
            const int count = how == Hostile::SpansAtTheBound ? 2 * int(tokens.size()) : 5000;
            for (int i = 0; i < count; ++i)
                spans.push_back(Json { { "k", "g" }, { "a", 0 }, { "b", last }, { "label", "x" }, { "g", "x" } });
            line["spans"] = std::move(spans);
            break;
        }
        case Hostile::OffsetsOutside:
            for (Json &token : tokens) {
                token["s"] = token.value("s", 0) + length;
                token["e"] = token.value("e", 0) + length;
            }
            break;
        case Hostile::Answer40MB:
            line["tr"] = std::string(40u << 20, 'x');
            return analysis; // one such line is enough
        case Hostile::None:
            break;
        }
    }
    return analysis;
}

void FakeService::addAnalysis(const QString &key, Json analysis)
{
    m_analyses.insert(key, std::move(analysis));
}

FakeResponse FakeService::grantFor(const QString &email)
{
    const Account *account = accountByEmail(email);
    if (!account)
        return error(404, u"no_account"_s, u"No such account"_s);
    const QString access
        = makeJwt(QDateTime::currentSecsSinceEpoch() + accessLifetimeSeconds, stringAt(account->user, "id"));
    const QString refresh = u"rt-"_s + issue(24);
    m_access.insert(access, account->email);
    m_refresh.insert(refresh, account->email);
    Json reply = Json::object();
    reply["accessToken"] = toStd(access);
    reply["refreshToken"] = toStd(refresh);
    reply["user"] = account->user;
    return FakeResponse::json(reply);
}

QString FakeService::issue(int bytes) const
{
    QByteArray random(bytes, Qt::Uninitialized);
    for (char &c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    return b64url(random);
}

QString FakeService::makeJwt(qint64 exp, const QString &sub)
{
    Json header = Json::object();
    header["alg"] = "none";
    header["typ"] = "JWT";
    Json payload = Json::object();
    if (!sub.isEmpty())
        payload["sub"] = toStd(sub);
    payload["exp"] = exp;
    payload["jti"] = QRandomGenerator::global()->generate();
    return b64url(QByteArray::fromStdString(dumpJson(header))) + u'.'
        + b64url(QByteArray::fromStdString(dumpJson(payload))) + u".c2ln";
}

QString FakeService::s256(const QString &verifier)
{
    return b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QList<FakeService::Deck> &FakeService::decks(const QString &email)
{
    auto it = m_decks.find(email);
    if (it == m_decks.end()) {
        QList<Deck> start;
        if (email == QString::fromLatin1(DemoEmail))
            start.append({ u"d-travel"_s, u"Travel phrases"_s, false, {}, 128, {} });
        it = m_decks.insert(email, start);
    }
    return *it;
}

void FakeService::failCards(int status, const QString &code, int times)
{
    FakeResponse response;
    if (status == 0) {
        // Less than the announced length, then the connection closes: no answer arrives.
        response = FakeResponse::json(Json::object());
        response.announcedLength = response.body.size() + 64;
    } else {
        response = error(status, code.isEmpty() ? u"failed"_s : code, u"Card refused"_s);
    }
    m_server.script(u"/api/v1/lyrics/cards"_s, std::move(response), times);
}

} // namespace vell::fakes
