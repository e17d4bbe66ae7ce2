// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/account/failure.h"
#include "interface/lyrics/timedline.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace vell {

class KeyValueStore;
class ServiceClient;
class SessionStore;

// A card that can be made from the token of a pinned tip. The optional texts are empty when absent;
// hl is the stretch of the line's characters (start, end exclusive) the card highlights.
struct CardChoice {
    QString kind; // "word", "phrase" or "grammar"
    QString front;
    QString reading {}; // word
    QString meaning {};
    QString pos {}; // word
    QString note {}; // phrase, grammar
    int hlStart = 0;
    int hlEnd = 0;
    bool operator==(const CardChoice &) const = default;
};

// One of the member's decks. A lyric deck holds cards from lyrics of one language.
struct Deck {
    QString id;
    QString title;
    bool lyrics = false;
    QString language;
    int cardCount = 0;
    bool operator==(const Deck &) const = default;
};

// The service's answer to a saved card.
struct CardReply {
    QString deckId;
    QString deckTitle;
    bool created = false;
    bool duplicate = false;
    bool operator==(const CardReply &) const = default;
};

// What a save needs besides the choice: the song, the tip's line, where to put the card.
struct CardRequest {
    QString songKey;
    QString lang; // the song's lyric language
    QString title;
    QString artist;
    TimedLine line;
    CardChoice choice;
    QString deck; // a deck id, "" for the default lyric deck of the language, "__new"
    QString newDeckTitle;
    QString gloss;
};

namespace cards {

inline const QString NewDeck = QStringLiteral("__new");
inline const QString CollectedKey = QStringLiteral("vell.collected.v1");
inline const QString TargetKey = QStringLiteral("vell.cardTarget.v1");
// How many saved card keys survive a restart.
inline constexpr int SavedLimit = 2000;

// Song key, kind, front and deck choice, joined by "|".
QString cardKey(const QString &songKey, const CardChoice &choice, const QString &deck);

// The cards a token offers: the word itself when it is a word with a meaning (under its dictionary
// form when it has another one), then one per covering span in the line's order.
QList<CardChoice> cardChoices(const Token &tok, const QList<Span> &spans, const TimedLine &line);

// The deck a card for the lyric language goes to: a stored choice that still holds, else the first
// lyric deck of the language, else the default one ("").
QString deckInUse(const QString &lang, const QMap<QString, QString> &targets, const std::optional<QList<Deck>> &decks);

// The title the service gives the default lyric deck: the gloss language's words for lyric words,
// "・", and the lyric language's name in the gloss language.
QString defaultDeckTitle(const QString &lang, const QString &gloss);

// The request body of a save, its members in the service's order.
Json requestBody(const CardRequest &request);

// The catalog key of a failed save. Statuses 409 and 413 win over any code.
QString errorKey(const Failure &failure);

std::optional<QList<Deck>> decksFromJson(const Json &list);
std::optional<CardReply> replyFromJson(const Json &reply);

} // namespace cards

// The member's decks, the deck chosen per lyric language, the cards saved from this desktop and the
// saves under way. Lives as long as the main window.
class CardStore : public QObject
{
    Q_OBJECT
public:
    struct State {
        QStringList saved; // card keys, in the order they were added
        QSet<QString> pending;
        std::optional<QList<Deck>> decks;
        QMap<QString, QString> targets; // lyric language → deck choice
        bool operator==(const State &) const = default;
    };

    CardStore(ServiceClient *service, SessionStore *session, KeyValueStore *store, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    bool isSaved(const QString &key) const { return m_savedSet.contains(key); }
    bool isPending(const QString &key) const { return m_state.pending.contains(key); }
    QString deckInUse(const QString &lang) const { return cards::deckInUse(lang, m_state.targets, m_state.decks); }

    // Asks for the member's decks; a failure leaves the list as it was.
    QCoro::Task<> loadDecks();
    void setTarget(const QString &lang, const QString &deck);
    // Saves a card. A second save of the same card to the same deck while the first runs fails with
    // the message "pending".
    QCoro::Task<Result<CardReply>> add(CardRequest request);
    // Another member signed in: their decks are not known yet.
    void forgetDecks();

Q_SIGNALS:
    void changed();

private:
    void replace(State next);
    void addSaved(State &state, const QString &key);
    void writeSaved();

    ServiceClient *m_service;
    SessionStore *m_session;
    KeyValueStore *m_store;
    State m_state;
    QSet<QString> m_savedSet;
    quint64 m_deckRequests = 0;
};

} // namespace vell
