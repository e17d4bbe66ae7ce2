// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/cards/cardstore.h"

#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/i18n/format.h"
#include "interface/storage/keyvaluestore.h"

#include <QPointer>

#include <limits>

namespace vell {

using namespace Qt::StringLiterals;

namespace cards {

QString cardKey(const QString &songKey, const CardChoice &choice, const QString &deck)
{
    return songKey + u'|' + choice.kind + u'|' + choice.front + u'|' + deck;
}

namespace {

const Token *tokenAt(const TimedLine &line, int index)
{
    for (const TimedSeg &seg : line.segs)
        if (seg.tok && seg.tok.ti() == index)
            return seg.tok.get();
    return nullptr;
}

} // namespace

QList<CardChoice> cardChoices(const Token &tok, const QList<Span> &spans, const TimedLine &line)
{
    QList<CardChoice> choices;
    if (tok.k == u"w" && !tok.g.isEmpty()) {
        CardChoice word { u"word"_s, tok.t, tok.r, tok.g, tok.pos, {}, tok.s, tok.e };
        if (!tok.lm.isEmpty() && tok.lm != tok.t) {
            word.front = tok.lm;
            word.reading = tok.lr;
        }
        choices.append(word);
    }
    for (const Span &span : spans) {
        const Token *first = tokenAt(line, span.a);
        const Token *last = tokenAt(line, span.b);
        if (!first || !last)
            continue;
        choices.append(
            { span.k == u"g" ? u"grammar"_s : u"phrase"_s, span.label, {}, span.g, {}, span.n, first->s, last->e });
    }
    return choices;
}

QString deckInUse(const QString &lang, const QMap<QString, QString> &targets, const std::optional<QList<Deck>> &decks)
{
    const auto target = targets.constFind(lang);
    if (target != targets.cend() && *target == NewDeck)
        return NewDeck;
    if (!decks)
        return {};
    if (target != targets.cend() && !target->isEmpty()) {
        for (const Deck &deck : *decks)
            if (deck.id == *target)
                return deck.id;
    }
    for (const Deck &deck : *decks)
        if (deck.lyrics && deck.language == lang)
            return deck.id;
    return {};
}

QString defaultDeckTitle(const QString &lang, const QString &gloss)
{
    static const QMap<QString, QString> firstParts {
        { u"zh-TW"_s, u"歌詞單字本"_s },
        { u"zh-CN"_s, u"歌词单词本"_s },
        { u"en"_s, u"Lyric Words"_s },
        { u"ja"_s, u"歌詞単語帳"_s },
        { u"ko"_s, u"가사 단어장"_s },
        { u"es"_s, u"Palabras de canciones"_s },
        { u"vi"_s, u"Từ vựng lời bài hát"_s },
    };
    const QString first = firstParts.value(gloss, firstParts.value(u"zh-TW"_s));
    // Traditional Chinese lyrics are simply Chinese to the reader of the deck list.
    const QString code = lang == u"zh-Hant" ? u"zh"_s : lang;
    const QString locale = gloss == u"zh-TW" ? u"zh-Hant-TW"_s : gloss == u"zh-CN" ? u"zh-Hans-CN"_s : gloss;
    QString name = i18n::languageNameIn(code, locale);
    if (name.isEmpty())
        name = lang;
    return first + u"・"_s + name;
}

Json requestBody(const CardRequest &request)
{
    const CardChoice &c = request.choice;
    Json body = Json::object();
    body["lang"] = toStd(request.lang);
    body["kind"] = toStd(c.kind);
    body["front"] = toStd(c.front);
    if (c.kind == u"word") {
        if (!c.reading.isEmpty())
            body["reading"] = toStd(c.reading);
        body["meaning"] = toStd(c.meaning);
        if (!c.pos.isEmpty())
            body["pos"] = toStd(c.pos);
    } else {
        body["meaning"] = toStd(c.meaning);
        if (!c.note.isEmpty())
            body["note"] = toStd(c.note);
    }
    Json line = Json::object();
    line["text"] = toStd(request.line.text);
    if (!request.line.tr.isEmpty())
        line["tr"] = toStd(request.line.tr);
    line["hl"] = Json::array({ c.hlStart, c.hlEnd });
    body["line"] = std::move(line);
    Json song = Json::object();
    song["title"] = toStd(request.title);
    song["artist"] = toStd(request.artist);
    body["song"] = std::move(song);
    body["gloss"] = toStd(request.gloss);
    if (request.deck == NewDeck)
        body["newDeckTitle"] = toStd(request.newDeckTitle.trimmed());
    else if (!request.deck.isEmpty())
        body["deckId"] = toStd(request.deck);
    return body;
}

QString errorKey(const Failure &failure)
{
    if (failure.isNetwork())
        return u"card.errNetwork"_s;
    if (failure.isService(409))
        return u"card.errFull"_s;
    if (failure.isService(413))
        return u"card.errTooBig"_s;
    if (failure.isService() && failure.code == u"forbidden_published"_s)
        return u"card.errPublished"_s;
    if (failure.isService(404))
        return u"card.errNotFound"_s;
    return u"card.errGeneric"_s;
}

std::optional<QList<Deck>> decksFromJson(const Json &list)
{
    if (!list.is_array())
        return std::nullopt;
    QList<Deck> decks;
    for (const Json &entry : list) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
            continue;
        Deck deck;
        deck.id = stringAt(entry, "id");
        deck.title = stringAt(entry, "title");
        deck.lyrics = entry.contains("lyrics") && entry["lyrics"].is_boolean() && entry["lyrics"].get<bool>();
        deck.language = stringAt(entry, "language");
        deck.cardCount = int(integerAt(entry, "cardCount", 0, std::numeric_limits<int>::max()).value_or(0));
        decks.append(deck);
    }
    return decks;
}

std::optional<CardReply> replyFromJson(const Json &reply)
{
    if (!reply.is_object() || !reply.contains("deckId") || !reply["deckId"].is_string())
        return std::nullopt;
    auto flag = [&reply](const char *name) {
        return reply.contains(name) && reply[name].is_boolean() && reply[name].get<bool>();
    };
    return CardReply { stringAt(reply, "deckId"), stringAt(reply, "deckTitle"), flag("created"), flag("duplicate") };
}

} // namespace cards

namespace {

QStringList readSaved(const KeyValueStore *store)
{
    QStringList keys;
    const std::optional<QString> text = store ? store->get(cards::CollectedKey) : std::nullopt;
    if (!text)
        return keys;
    const Json list = parseJson(*text, jsonlimits::store);
    if (!list.is_array())
        return keys;
    for (const Json &key : list)
        if (key.is_string())
            keys.append(fromStd(key.get<std::string>()));
    return keys;
}

QMap<QString, QString> readTargets(const KeyValueStore *store)
{
    QMap<QString, QString> targets;
    const std::optional<QString> text = store ? store->get(cards::TargetKey) : std::nullopt;
    if (!text)
        return targets;
    const Json object = parseJson(*text, jsonlimits::store);
    if (!object.is_object())
        return targets;
    for (const auto &[lang, deck] : object.items())
        if (deck.is_string())
            targets.insert(fromStd(lang), fromStd(deck.get<std::string>()));
    return targets;
}

} // namespace

CardStore::CardStore(ServiceClient *service, SessionStore *session, KeyValueStore *store, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_session(session)
    , m_store(store)
{
    // A key stored twice counts once, at its latest place.
    for (const QString &key : readSaved(store))
        addSaved(m_state, key);
    m_state.targets = readTargets(store);
}

void CardStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

void CardStore::addSaved(State &state, const QString &key)
{
    if (m_savedSet.contains(key))
        state.saved.removeOne(key);
    state.saved.append(key);
    m_savedSet.insert(key);
}

void CardStore::writeSaved()
{
    if (!m_store)
        return;
    Json list = Json::array();
    const qsizetype from = std::max<qsizetype>(0, m_state.saved.size() - cards::SavedLimit);
    for (qsizetype i = from; i < m_state.saved.size(); ++i)
        list.push_back(toStd(m_state.saved[i]));
    m_store->set(cards::CollectedKey, dumpJsonQ(list));
}

void CardStore::setTarget(const QString &lang, const QString &deck)
{
    State next = m_state;
    next.targets.insert(lang, deck);
    if (next == m_state)
        return;
    replace(std::move(next));
    if (!m_store)
        return;
    Json object = Json::object();
    for (auto it = m_state.targets.cbegin(); it != m_state.targets.cend(); ++it)
        object[toStd(it.key())] = toStd(it.value());
    m_store->set(cards::TargetKey, dumpJsonQ(object));
}

void CardStore::forgetDecks()
{
    ++m_deckRequests;
    State next = m_state;
    next.decks.reset();
    replace(std::move(next));
}

QCoro::Task<> CardStore::loadDecks()
{
    const quint64 request = ++m_deckRequests;
    QPointer<CardStore> self(this);
    const Result<QString> token = co_await m_session->accessToken();
    if (!self || !token || request != m_deckRequests)
        co_return;
    const Result<Json> reply = co_await m_service->lyricsDecks(token.value());
    if (!self || !reply || request != m_deckRequests)
        co_return;
    std::optional<QList<Deck>> decks = cards::decksFromJson(reply.value());
    if (!decks)
        co_return;
    State next = m_state;
    next.decks = std::move(*decks);
    replace(std::move(next));
}

QCoro::Task<Result<CardReply>> CardStore::add(CardRequest request)
{
    const QString key = cards::cardKey(request.songKey, request.choice, request.deck);
    if (m_state.pending.contains(key))
        co_return Failure::other(u"pending"_s);
    {
        State next = m_state;
        next.pending.insert(key);
        replace(std::move(next));
    }
    QPointer<CardStore> self(this);
    const Result<QString> token = co_await m_session->accessToken();
    if (!self)
        co_return Failure::other(u"gone"_s);
    Result<Json> reply = token ? Result<Json>(Json()) : Result<Json>(token.failure());
    if (token) {
        reply = co_await m_service->lyricsAddCard(token.value(), cards::requestBody(request));
        if (!self)
            co_return Failure::other(u"gone"_s);
    }

    State next = m_state;
    next.pending.remove(key);
    if (!reply) {
        replace(std::move(next));
        co_return reply.failure();
    }
    const std::optional<CardReply> answer = cards::replyFromJson(reply.value());
    if (!answer) {
        replace(std::move(next));
        co_return Failure::other(u"no deck in the reply"_s);
    }
    addSaved(next, cards::cardKey(request.songKey, request.choice, answer->deckId));
    addSaved(next, key);
    bool listed = false;
    if (next.decks)
        for (const Deck &deck : *next.decks)
            listed = listed || (deck.lyrics && deck.id == answer->deckId);
    replace(std::move(next));
    writeSaved();
    // A default or new deck becomes the language's deck from now on.
    if (request.deck != answer->deckId)
        setTarget(request.lang, answer->deckId);
    if (answer->created || !listed)
        loadDecks();
    co_return *answer;
}

} // namespace vell
