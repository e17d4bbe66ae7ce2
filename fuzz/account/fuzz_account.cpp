// SPDX-License-Identifier: GPL-3.0-or-later
// What the account side reads from outside: the member service's answers (sign-in, user, decks,
// cards, pairing, configuration), token payloads, return links, report texts to scrub, the
// report key, and outside texts cut for the screen. The first byte picks which.
#include "core/boundedtext.h"
#include "core/json.h"
#include "interface/account/browserflows.h"
#include "interface/account/deeplinkwaiter.h"
#include "interface/account/errorreports.h"
#include "interface/account/pairing.h"
#include "interface/account/serviceclient.h"
#include "interface/learn/cards/cardstore.h"
#include "require.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>
#include <cstdint>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

bool wellCut(const QString &text, qsizetype max)
{
    return text.size() <= max && (text.isEmpty() || !text.back().isHighSurrogate());
}

void answer(int kind, int status, const QByteArray &body)
{
    const Result<Json> reply = ServiceClient::readReply(status, body);
    if (!reply) {
        const Failure &f = reply.failure();
        require(f.isService(status), "a refused answer is a service failure with its status");
        require(wellCut(f.message, bounded::MessageChars), "the failure's message is cut");
        require(!f.code || wellCut(*f.code, bounded::MessageChars), "the failure's code is cut");
        return;
    }
    const Json &value = reply.value();
    require(!value.is_discarded(), "an answer is a value");
    require(!nestsDeeperThan(value, jsonlimits::answer.maxDepth), "depth within the bound");
    switch (kind) {
    case 0:
        if (const auto auth = AuthResult::fromJson(value))
            require(!auth->accessToken.isEmpty() && !auth->refreshToken.isEmpty() && auth->user.is_object(),
                "an accepted sign-in has both tokens and a user");
        break;
    case 1:
        for (const char *field : { "displayName", "email" })
            require(wellCut(bounded::name(stringAt(value, field)), bounded::NameChars), "a name is cut");
        break;
    case 2:
        if (const auto decks
            = cards::decksFromJson(value.is_object() && value.contains("decks") ? value["decks"] : value))
            for (const Deck &deck : *decks) {
                require(deck.cardCount >= 0, "a deck's count is not negative");
                require(wellCut(bounded::name(deck.title), bounded::NameChars), "a title is cut");
            }
        break;
    case 3:
        if (const auto card = cards::replyFromJson(value))
            require(wellCut(bounded::name(card->deckTitle), bounded::NameChars), "a reply's title is cut");
        break;
    case 4: {
        const QDateTime expires = QDateTime::fromString(stringAt(value, "expiresAt"), Qt::ISODateWithMs);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
        const qint64 left = PairingStore::secondsBetween(now, expires);
        require(left >= 0 && left <= PairingStore::MaxSecondsShown, "a countdown within its bounds");
        require(!formatCountdown(left).isEmpty(), "a countdown is shown");
        const QString code = formatPairingCode(stringAt(value, "code"));
        require(code.size() <= stringAt(value, "code").size() + 1, "a code gains one hyphen at most");
        break;
    }
    default:
        ServiceClient::appleSignInOffered(value);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int kind = data[0] % 11;
    const int status = (data[1] & 1) ? 200 : 400 + data[1] % 104;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const QString text = QString::fromUtf8(body);
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        answer(kind, status, body);
        break;
    case 6: {
        // A token's payload, as given and as the middle of a token.
        for (const QString &token :
            QStringList { text,
                u"h."_s
                    + QString::fromLatin1(body.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                    + u".s"_s }) {
            const auto left = ServiceClient::tokenSecondsLeft(token, 1'800'000'000'000);
            require(!left || (std::isfinite(*left) && *left >= 0), "a token's time left is finite, not negative");
        }
        break;
    }
    case 7: {
        const QString apple = QString::fromLatin1(BrowserFlows::AppleReturn);
        if (DeepLinkWaiter::linkMatches(text, apple)) {
            const QUrl url(text, QUrl::StrictMode);
            require(url.scheme() == u"mabblevell" && url.host() == u"auth" && url.path() == u"/apple",
                "only the return link itself matches");
            require(url.userInfo().isEmpty() && url.port() == -1, "no user or port");
            QUrlQuery(url).queryItemValue(u"ticket"_s, QUrl::FullyDecoded);
        }
        require(DeepLinkWaiter::linkMatches(apple, apple), "the return link matches itself");
        break;
    }
    case 8: {
        const QString scrubbed = scrubText(text, { u"Mika Sato"_s });
        require(!scrubbed.contains(u"Mika Sato"_s, Qt::CaseInsensitive), "a personal text never stays");
        static const QRegularExpression email(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"_s);
        require(!scrubbed.contains(email), "no address stays");
        static const QRegularExpression bearer(
            u"Bearer\\s+(?!\\[token\\])[^\\s\"',;]"_s, QRegularExpression::CaseInsensitiveOption);
        require(!scrubbed.contains(bearer), "no bearer token stays");
        break;
    }
    case 9:
        if (const auto dsn = Dsn::parse(text)) {
            static const QRegularExpression key(u"^[0-9a-f]{32}$"_s);
            require(key.match(dsn->publicKey).hasMatch(), "a key of 32 hexadecimal digits");
            const QUrl url = dsn->envelopeUrl();
            require(url.isValid() && url.path().endsWith(u"/envelope/"_s) && url.userInfo().isEmpty(),
                "the envelope address carries no key");
            require(!dsn->authHeader(0).contains('\n'), "the auth header is one line");
        }
        break;
    default: {
        const qsizetype max = data[1];
        const QString cut = bounded::cut(text, max, data[1] & 1);
        require(wellCut(cut, std::max<qsizetype>(0, max)), "a cut text fits and ends whole");
        require(text.size() > max || cut.size() == text.size(), "a short text keeps its length");
        break;
    }
    }
    return 0;
}
