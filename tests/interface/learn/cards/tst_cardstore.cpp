// SPDX-License-Identifier: GPL-3.0-or-later
// The card store against the fake member service: card keys and their bound, the request body,
// the deck in use, default deck titles, the error texts, and saves with their replies.
#include "accountbridge.h"
#include "fakes/fakeservice.h"
#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/learn/cards/cardstore.h"
#include "interface/storage/keyvaluestore.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;
using fakes::FakeService;

namespace {

// A line of two tokens and a grammar pattern over the second: 雨 (word) が (particle).
TimedLine rainLine()
{
    // The first two numbers of each token are its character range in the text: 雨 is 0 to 1, が is 1
    // to 2 and 降る is 2 to 4. They come back later as the highlight of a card. The third token has
    // no meaning, but it has a dictionary form and a reading for that form.
    TimedLine line { 0, 4, u"雨が降る"_s, {} };
    const QList<Token> tokens {
        { 0, 1, u"雨"_s, u"w"_s, u"あめ"_s, u"名詞"_s, u"雨"_s },
        { 1, 2, u"が"_s, u"p"_s, {}, u"助詞"_s, u"主語を示す"_s },
        { 2, 4, u"降る"_s, u"w"_s, u"ふる"_s, u"動詞"_s, {}, u"降る"_s, u"ふる"_s },
    };
    // Segment i holds token i and runs from i to i + 1, so a segment index can be used as a token
    // index in the tests.
    for (int i = 0; i < tokens.size(); ++i)
        line.segs.append({ tokens[i].t, double(i), double(i + 1), TokenRef(tokens[i], i) });
    // Spans count tokens, not characters, and both ends are included: the grammar span covers
    // token 1 alone, the phrase tokens 0 to 2, which is the whole line.
    line.spans
        = { { u"g"_s, 1, 1, u"〜が"_s, u"主語"_s, u"主語につく"_s }, { u"f"_s, 0, 2, u"雨が降る"_s, u"下雨"_s } };
    line.tr = u"下雨了"_s;
    return line;
}

Deck deck(const QString &id, bool lyrics, const QString &language = {})
{
    // The id fills the first two fields, so a test can tell decks apart by one string.
    return { id, id, lyrics, language, 0 };
}

} // namespace

// The tests of the cards:: functions work on plain values. The store tests use the whole chain
// that init() builds for them: a fake HTTP server with the member service on it, a key-value
// database, a bridge, a client and a session. Such a test signs in, makes a store, saves a card
// and then looks at three places: the store's state, the database and the requests that the
// service recorded. Making a second store over the same database plays the part of a restart.
class TestCardStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void cardChoices();
    void requestBody_data();
    void requestBody();
    void deckInUse_data();
    void deckInUse();
    void defaultDeckTitle_data();
    void defaultDeckTitle();
    void errorKey_data();
    void errorKey();

    void unreadableEntriesCountAsEmpty();
    void firstSaveMakesTheDefaultDeckTheTarget();
    void savedKeysAreBoundedAndSurviveARestart();
    void duplicateReplyStillMarksSaved();
    void secondPressWhileSavingIsRefused();
    void failedSavesChangeNothing_data();
    void failedSavesChangeNothing();

private:
    void signIn();
    std::unique_ptr<CardStore> makeStore();
    Result<CardReply> save(CardStore &store, CardRequest request);
    CardRequest request(const QString &deck = {}, int choice = 0) const;

    // One directory serves the whole run; it is removed together with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<fakes::FakeHttpServer> m_server;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<test::AccountBridge> m_bridge;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<SessionStore> m_session;
    // Counts the calls of init() to give each database file its own name.
    int m_run = 0;
};

void TestCardStore::init()
{
    m_server = std::make_unique<fakes::FakeHttpServer>();
    // The service is attached to the server before the server starts to listen.
    m_service = std::make_unique<FakeService>(*m_server);
    QVERIFY(m_server->start());
    // QTest calls init() before every test and every data row, so each one gets a new file
    // (kv1.sqlite3, kv2.sqlite3 and so on) and sees no keys or targets saved by an earlier one.
    m_kv = std::make_unique<KeyValueStore>(m_dir.filePath(u"kv%1.sqlite3"_s.arg(++m_run)));
    const Deployment deployment = Deployment::loopback(m_server->origin());
    m_bridge = std::make_unique<test::AccountBridge>(deployment);
    // The client and the session get raw pointers to the objects made above, which is why the
    // order of creation matters here and again in cleanup().
    m_client = std::make_unique<ServiceClient>(m_bridge.get(), deployment.serviceOrigin);
    m_session = std::make_unique<SessionStore>(m_client.get(), m_bridge.get(), m_kv.get());
}

void TestCardStore::cleanup()
{
    // Taken down in the reverse order of init(), so that no object outlives one it points to. The
    // database stays open until the next init() replaces it, when the session that used it is
    // already gone.
    m_session.reset();
    m_client.reset();
    m_bridge.reset();
    m_service.reset();
    m_server.reset();
}

void TestCardStore::signIn()
{
    // Logs in with the demo member that the fake service knows; the stores made afterwards share
    // this session.
    const Result<Done> done = QCoro::waitFor(
        m_session->login(QString::fromLatin1(FakeService::DemoEmail), QString::fromLatin1(FakeService::DemoPassword)));
    QVERIFY(done.ok());
}

std::unique_ptr<CardStore> TestCardStore::makeStore()
{
    // A new store has only what it reads from the database. Calling this again without a new
    // init() therefore shows what survives a restart.
    return std::make_unique<CardStore>(m_client.get(), m_session.get(), m_kv.get());
}

Result<CardReply> TestCardStore::save(CardStore &store, CardRequest request)
{
    // Runs the event loop until the save has settled, so the tests can treat it as an ordinary
    // call.
    return QCoro::waitFor(store.add(std::move(request)));
}

CardRequest TestCardStore::request(const QString &deck, int choice) const
{
    // Choice 0 is the word card for 雨 and choice 1 the phrase card for the whole line, the only
    // span passed in. An empty deck means the default deck.
    const TimedLine line = rainLine();
    const auto choices = cards::cardChoices(line.segs[0].tok.operator*(), { line.spans[1] }, line);
    // The first field is the song's part of the card key; the tests pass the same string to
    // cards::cardKey to find the card again. value() gives an empty choice instead of failing if
    // the index is out of range.
    return { u"ame|aki|200"_s, u"ja"_s, u"Ame"_s, u"Aki"_s, line, choices.value(choice), deck, {}, u"zh-TW"_s };
}

void TestCardStore::cardChoices()
{
    const TimedLine line = rainLine();
    // Collects the spans that cover token ti, with both ends included. Token 0 gets the phrase
    // only; token 1 gets the grammar span and the phrase, in that order.
    auto choicesOf = [&line](int ti) {
        QList<Span> covering;
        for (const Span &span : line.spans)
            if (span.a <= ti && ti <= span.b)
                covering.append(span);
        return cards::cardChoices(*line.segs[ti].tok, covering, line);
    };
    // A word with a meaning: itself first, then its spans in the line's order.
    QCOMPARE(choicesOf(0),
        (QList<CardChoice> { { u"word"_s, u"雨"_s, u"あめ"_s, u"雨"_s, u"名詞"_s, {}, 0, 1 },
            { u"phrase"_s, u"雨が降る"_s, {}, u"下雨"_s, {}, {}, 0, 4 } }));
    // A particle with a meaning and a grammar span: one card, for the pattern.
    const QList<CardChoice> particle = choicesOf(1);
    // Two and not three: the grammar card takes the place of the particle's own word card, and the
    // phrase follows.
    QCOMPARE(particle.size(), 2);
    // The last two numbers are the highlight in characters. Token 1 covers characters 1 to 2, so
    // the grammar span 1 to 1 becomes 1, 2.
    QCOMPARE(particle[0], (CardChoice { u"grammar"_s, u"〜が"_s, {}, u"主語"_s, {}, u"主語につく"_s, 1, 2 }));
    QCOMPARE(particle[1].kind, u"phrase"_s);
    // With the grammar span alone, one card remains, although が has a meaning of its own.
    QCOMPARE(cards::cardChoices(*line.segs[1].tok, { line.spans[0] }, line).size(), 1);
    // A word without a meaning offers only its spans; with none either, nothing.
    Token bare = *line.segs[2].tok;
    // The token in the line has no meaning either; clearing it here keeps the check independent of
    // that.
    bare.g.clear();
    QCOMPARE(cards::cardChoices(bare, { line.spans[1] }, line).size(), 1);
    QVERIFY(cards::cardChoices(bare, {}, line).isEmpty());
    // The dictionary form is the front when it differs from the text.
    Token inflected = *line.segs[2].tok;
    // Text and reading are now the past form, while the dictionary form stays 降る, ふる. A meaning
    // has to be set as well, since without one there would be no word card to look at.
    inflected.t = u"降った"_s;
    inflected.r = u"ふった"_s;
    inflected.g = u"下"_s;
    const CardChoice word = cards::cardChoices(inflected, {}, line).value(0);
    QCOMPARE(word.front, u"降る"_s);
    QCOMPARE(word.reading, u"ふる"_s);
    // A span whose end token is not in the line gives no card.
    QVERIFY(cards::cardChoices(bare, { { u"f"_s, 1, 7, u"x"_s, u"y"_s } }, line).isEmpty());
}

void TestCardStore::requestBody_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("deck");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tr");
    QTest::addColumn<QString>("json");

    // The parts shared by the rows. The test compares whole strings, so the order of the JSON
    // fields counts too: lang, kind, front, reading, meaning, pos, line, song, gloss and last the
    // deck.
    const QString head = uR"({"lang":"ja",)"_s;
    const QString song = uR"("song":{"title":"Ame","artist":"Aki"},"gloss":"zh-TW")"_s;
    // The default deck is expressed by leaving out both deckId and newDeckTitle.
    QTest::addRow("word, default deck") << 0 << QString() << QString() << u"下雨了"_s
                                        << head
            + uR"("kind":"word","front":"雨","reading":"あめ","meaning":"雨","pos":"名詞","line":{"text":"雨が降る","tr":"下雨了","hl":[0,1]},)"_s
            + song + u"}"_s;
    // Empty values are left out, not sent as empty strings: the phrase has no reading or pos, and
    // the line has no tr.
    QTest::addRow("phrase, a deck, no translation")
        << 1 << u"d-7"_s << QString() << QString()
        << head + uR"("kind":"phrase","front":"雨が降る","meaning":"下雨","line":{"text":"雨が降る","hl":[0,4]},)"_s
            + song + uR"(,"deckId":"d-7"})"_s;
    // "__new" is a marker inside the program and is not sent as a deckId; the request carries the
    // trimmed title in its place.
    QTest::addRow("new deck, title trimmed") << 0 << u"__new"_s << u"  Aki words "_s << u"下雨了"_s
                                             << head
            + uR"("kind":"word","front":"雨","reading":"あめ","meaning":"雨","pos":"名詞","line":{"text":"雨が降る","tr":"下雨了","hl":[0,1]},)"_s
            + song + uR"(,"newDeckTitle":"Aki words"})"_s;
}

void TestCardStore::requestBody()
{
    QFETCH(int, choice);
    QFETCH(QString, deck);
    QFETCH(QString, title);
    QFETCH(QString, tr);
    QFETCH(QString, json);
    CardRequest r = request(deck, choice);
    // request() leaves the title empty and always uses the translation of the line, so both are
    // set to the row's values here.
    r.newDeckTitle = title;
    r.line.tr = tr;
    QCOMPARE(dumpJsonQ(cards::requestBody(r)), json);

    // A grammar card carries its note; a word without reading or part of speech leaves them out.
    const TimedLine line = rainLine();
    // Only the choice is replaced; song, line and deck stay those of request(). The check stops at
    // "line" because the rest is covered by the rows.
    CardRequest grammar = request();
    grammar.choice = cards::cardChoices(*line.segs[1].tok, { line.spans[0] }, line).value(0);
    QVERIFY(dumpJsonQ(cards::requestBody(grammar))
                .startsWith(
                    uR"({"lang":"ja","kind":"grammar","front":"〜が","meaning":"主語","note":"主語につく","line")"_s));
    CardRequest plain = request();
    // The word card has both fields at first; emptied, they must vanish from the JSON.
    plain.choice.reading.clear();
    plain.choice.pos.clear();
    QVERIFY(dumpJsonQ(cards::requestBody(plain))
                .startsWith(uR"({"lang":"ja","kind":"word","front":"雨","meaning":"雨","line")"_s));
}

void TestCardStore::deckInUse_data()
{
    // An empty target is a real entry that means the default deck, so the absence of an entry
    // needs a sign of its own.
    QTest::addColumn<QString>("target"); // "-" for none
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QList<Deck>>("decks");
    QTest::addColumn<QString>("expected");

    // The order matters. The first deck is not for lyrics and the second is for another language,
    // so a search that missed either condition would not end at d-ja; d-ja2 shows that the first
    // match wins.
    const QList<Deck> mixed { deck(u"d-travel"_s, false), deck(u"d-ko"_s, true, u"ko"_s),
        deck(u"d-ja"_s, true, u"ja"_s), deck(u"d-ja2"_s, true, u"ja"_s) };
    // Until the list is loaded a stored target cannot be checked, so the answer is the default
    // deck even for an id that exists.
    QTest::addRow("nothing loaded") << u"d-ja2"_s << false << QList<Deck>() << QString();
    QTest::addRow("new deck even before loading") << u"__new"_s << false << QList<Deck>() << u"__new"_s;
    // A target chosen by the user need not be a lyric deck; it only has to exist.
    QTest::addRow("target that exists") << u"d-travel"_s << true << mixed << u"d-travel"_s;
    QTest::addRow("stale target: first lyric deck of the language") << u"d-gone"_s << true << mixed << u"d-ja"_s;
    QTest::addRow("no target: first lyric deck of the language") << u"-"_s << true << mixed << u"d-ja"_s;
    // The default choice also resolves to an existing lyric deck of the language when there is
    // one.
    QTest::addRow("default target: first lyric deck") << QString() << true << mixed << u"d-ja"_s;
    // A lyric deck for ko is of no use for ja, so the default deck is left.
    QTest::addRow("stale target, no lyric deck: default")
        << u"d-gone"_s << true << QList<Deck> { deck(u"d-travel"_s, false), deck(u"d-ko"_s, true, u"ko"_s) }
        << QString();
    // Loaded but empty is not the same input as not loaded, though both end at the default deck.
    QTest::addRow("no decks at all") << u"d-gone"_s << true << QList<Deck>() << QString();
}

void TestCardStore::deckInUse()
{
    QFETCH(QString, target);
    QFETCH(bool, loaded);
    QFETCH(QList<Deck>, decks);
    QFETCH(QString, expected);
    // The ko entry is always there, so taking a target without regard to the language would be
    // noticed.
    QMap<QString, QString> targets { { u"ko"_s, u"d-ko"_s } };
    if (target != u"-")
        targets.insert(u"ja"_s, target);
    // No value means that the decks have not been loaded; a list, even an empty one, means that
    // they have.
    QCOMPARE(cards::deckInUse(u"ja"_s, targets, loaded ? std::optional(decks) : std::nullopt), expected);
}

void TestCardStore::defaultDeckTitle_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("gloss");
    QTest::addColumn<QString>("title");
    // The title is a fixed phrase, the mark ・ and the name of the lyrics' language, all in the
    // gloss language.
    QTest::addRow("en, ja") << u"ja"_s << u"en"_s << u"Lyric Words・Japanese"_s;
    QTest::addRow("zh-TW, ja") << u"ja"_s << u"zh-TW"_s << u"歌詞單字本・日文"_s;
    QTest::addRow("zh-CN, ja") << u"ja"_s << u"zh-CN"_s << u"歌词单词本・日语"_s;
    QTest::addRow("ja, ko") << u"ko"_s << u"ja"_s << u"歌詞単語帳・韓国語"_s;
    QTest::addRow("ko, ja") << u"ja"_s << u"ko"_s << u"가사 단어장・일본어"_s;
    // Here the Spanish name keeps its lower case, unlike the result of languageName, which is
    // capitalised.
    QTest::addRow("es, ja") << u"ja"_s << u"es"_s << u"Palabras de canciones・japonés"_s;
    QTest::addRow("vi, ja") << u"ja"_s << u"vi"_s << u"Từ vựng lời bài hát・Tiếng Nhật"_s;
    // Traditional Chinese lyrics are named as plain Chinese.
    QTest::addRow("en, zh-Hant") << u"zh-Hant"_s << u"en"_s << u"Lyric Words・Chinese"_s;
    QTest::addRow("zh-TW, zh-Hant") << u"zh-Hant"_s << u"zh-TW"_s << u"歌詞單字本・中文"_s;
    // Simplified Chinese keeps its script in the name; only zh-Hant is shortened.
    QTest::addRow("en, zh-Hans") << u"zh-Hans"_s << u"en"_s << u"Lyric Words・Chinese (Simplified)"_s;
    // A gloss without a first part takes the zh-TW one; a language without a name is its code.
    QTest::addRow("fr, ja") << u"ja"_s << u"fr"_s << u"歌詞單字本・japonais"_s;
    // The gloss language is known here, so only the second part falls back, to the bare code.
    QTest::addRow("en, unknown") << u"qqq"_s << u"en"_s << u"Lyric Words・qqq"_s;
}

void TestCardStore::defaultDeckTitle()
{
    QFETCH(QString, lang);
    QFETCH(QString, gloss);
    QFETCH(QString, title);
    QCOMPARE(cards::defaultDeckTitle(lang, gloss), title);
}

void TestCardStore::errorKey_data()
{
    QTest::addColumn<int>("status"); // 0: no answer, -1: not a service failure
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addRow("network") << 0 << QString() << u"card.errNetwork"_s;
    // Rows 409 and 413 carry a code that has a text of its own, to show that these two statuses
    // are looked at before the code.
    QTest::addRow("409 whatever its code") << 409 << u"forbidden_published"_s << u"card.errFull"_s;
    QTest::addRow("413 whatever its code") << 413 << u"forbidden_published"_s << u"card.errTooBig"_s;
    QTest::addRow("published") << 403 << u"forbidden_published"_s << u"card.errPublished"_s;
    // The code in turn comes before the 404. The order is thus 409, 413, the published code, 404,
    // and then the generic text.
    QTest::addRow("published before 404") << 404 << u"forbidden_published"_s << u"card.errPublished"_s;
    QTest::addRow("404") << 404 << u"not_found"_s << u"card.errNotFound"_s;
    QTest::addRow("403 other") << 403 << u"forbidden"_s << u"card.errGeneric"_s;
    QTest::addRow("500") << 500 << QString() << u"card.errGeneric"_s;
    // A failure that never became a request to the service is not a network error; it gets the
    // generic text.
    QTest::addRow("signed out") << -1 << QString() << u"card.errGeneric"_s;
}

void TestCardStore::errorKey()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, key);
    // Turns the row into one of the three kinds of failure. An empty code is passed as no code at
    // all, as in an answer without one.
    const Failure failure = status == 0 ? Failure::network(u"Connection refused"_s)
        : status < 0                    ? Failure::other(u"signed out"_s)
                     : Failure::service(status, u"HTTP"_s, code.isEmpty() ? std::nullopt : std::optional(code));
    QCOMPARE(cards::errorKey(failure), key);
}

void TestCardStore::unreadableEntriesCountAsEmpty()
{
    // The array is not closed, so the entry is not valid JSON and even the readable first key is
    // dropped with it.
    m_kv->set(cards::CollectedKey, u"[\"a|word|x|\", 7"_s);
    // This one is valid JSON, but an array where an object from language to deck is expected.
    m_kv->set(cards::TargetKey, u"[\"ja\"]"_s);
    // The store reads its entries when it is made, so they have to be written before this.
    auto store = makeStore();
    QVERIFY(store->state().saved.isEmpty());
    QVERIFY(store->state().targets.isEmpty());
    // Entries of the wrong type are skipped one by one.
    m_kv->set(cards::CollectedKey, u"[\"a|word|x|\", 7, \"b|word|y|\"]"_s);
    m_kv->set(cards::TargetKey, u"{\"ja\": \"d-1\", \"ko\": 3}"_s);
    store = makeStore();
    // The number 7 is skipped and its neighbours are kept, in their order; the same goes for the
    // ko target.
    QCOMPARE(store->state().saved, (QStringList { u"a|word|x|"_s, u"b|word|y|"_s }));
    QCOMPARE(store->state().targets, (QMap<QString, QString> { { u"ja"_s, u"d-1"_s } }));
}

void TestCardStore::firstSaveMakesTheDefaultDeckTheTarget()
{
    signIn();
    auto store = makeStore();
    // Signing in does not fill the store's deck list by itself here; the test asks for it and
    // waits.
    QCoro::waitFor(store->loadDecks());
    QVERIFY(store->state().decks);
    QCOMPARE(store->state().decks->size(), 1); // the demo member's deck of travel phrases
    QVERIFY(!store->state().decks->first().lyrics);
    // The only deck is not a lyric deck, so the choice stays on the default and the service has to
    // make the deck.
    QCOMPARE(store->deckInUse(u"ja"_s), QString());

    // Forgets the requests made so far, so that the look at the paths below can only find the
    // reload that follows the save.
    m_server->clearRequests();
    const Result<CardReply> reply = save(*store, request());
    QVERIFY(reply.ok());
    QVERIFY(reply.value().created);
    QVERIFY(!reply.value().duplicate);
    // The deck is named as cards::defaultDeckTitle would name it for ja lyrics with zh-TW glosses.
    QCOMPARE(reply.value().deckTitle, u"歌詞單字本・日文"_s);
    const QString deckId = reply.value().deckId;
    // The reply's deck is the language's target from now on, and the list is asked for again.
    QCOMPARE(store->state().targets.value(u"ja"_s), deckId);
    // The target is also written to the database, as a JSON object from language to deck id.
    QCOMPARE(m_kv->get(cards::TargetKey).value_or(QString()), u"{\"ja\":\"%1\"}"_s.arg(deckId));
    // The list is loaded again after add() has given its reply, so the test has to keep looking
    // until the second deck appears.
    QTRY_VERIFY(store->state().decks && store->state().decks->size() == 2);
    QCOMPARE(store->deckInUse(u"ja"_s), deckId);
    QVERIFY(m_server->paths().contains(u"/api/v1/lyrics/decks"_s));
    // Saved under the default choice and under the deck it went to.
    const CardChoice word = request().choice;
    QVERIFY(store->isSaved(cards::cardKey(u"ame|aki|200"_s, word, QString())));
    QVERIFY(store->isSaved(cards::cardKey(u"ame|aki|200"_s, word, deckId)));
    // The request the service got.
    const Json sent = m_service->cardRequests().last();
    // Neither field is sent for the default deck; the service decides on the deck and reports its
    // id.
    QVERIFY(!sent.contains("deckId") && !sent.contains("newDeckTitle"));
    QCOMPARE(stringAt(sent, "gloss"), u"zh-TW"_s);

    // A new deck: its title is sent and it becomes the target.
    CardRequest fresh = request(cards::NewDeck, 1);
    // The spaces are there to be trimmed: the reply below names the deck "Aki".
    fresh.newDeckTitle = u" Aki "_s;
    const Result<CardReply> created = save(*store, fresh);
    QVERIFY(created.ok());
    QCOMPARE(created.value().deckTitle, u"Aki"_s);
    // The target moves from the default deck to the new one: the last successful save decides.
    QCOMPARE(store->state().targets.value(u"ja"_s), created.value().deckId);
}

void TestCardStore::savedKeysAreBoundedAndSurviveARestart()
{
    signIn();
    QStringList old;
    Json seeded = Json::array();
    // Fills the list to one below the limit, oldest key first, so that the two keys of the next
    // save take it one over.
    for (int i = 0; i < cards::SavedLimit - 1; ++i) {
        old << u"old|word|%1|"_s.arg(i);
        seeded.push_back(toStd(old.last()));
    }
    // Written before the store is made, as the store reads the list only then.
    m_kv->set(cards::CollectedKey, dumpJsonQ(seeded));
    auto store = makeStore();
    QCOMPARE(store->state().saved.size(), cards::SavedLimit - 1);

    // A save to the default deck adds two keys (the default choice and the deck it went to).
    QVERIFY(save(*store, request()).ok());
    // The running store keeps everything: SavedLimit - 1 seeded keys plus two. The bound applies
    // to what is written to the database.
    QCOMPARE(store->state().saved.size(), cards::SavedLimit + 1);
    const Json written = parseJson(m_kv->get(cards::CollectedKey).value_or(QString()));
    // Of the SavedLimit + 1 keys one has to go. It is old[0] at the front, so the stored list now
    // starts with old[1].
    QCOMPARE(written.size(), size_t(cards::SavedLimit));
    QCOMPARE(fromStd(written[0].get<std::string>()), old[1]); // the oldest dropped out

    // After a restart the card still shows as saved, for either deck choice.
    const QString deckId = store->state().targets.value(u"ja"_s);
    // From here on the store knows only the bounded list, which is why old[0] no longer counts as
    // saved.
    store = makeStore();
    QVERIFY(store->isSaved(cards::cardKey(u"ame|aki|200"_s, request().choice, deckId)));
    QVERIFY(store->isSaved(cards::cardKey(u"ame|aki|200"_s, request().choice, QString())));
    QVERIFY(!store->isSaved(old[0]));
    QVERIFY(store->isSaved(old[1]));
}

void TestCardStore::duplicateReplyStillMarksSaved()
{
    signIn();
    auto store = makeStore();
    // The first save puts the card into the deck, so that the service has it when it is sent
    // again.
    QVERIFY(save(*store, request()).ok());
    const QString deckId = store->state().targets.value(u"ja"_s);
    // Another desktop saved it already: the service says so, and the card counts as saved here too.
    m_kv->remove(cards::CollectedKey);
    store = makeStore();
    // Confirms that the new store really knows nothing of the card; otherwise the last check would
    // prove nothing.
    QVERIFY(!store->isSaved(cards::cardKey(u"ame|aki|200"_s, request().choice, deckId)));
    // The deck is named outright, so the same card goes to the same deck and the service answers
    // with duplicate. That is still a success and not a failure.
    const Result<CardReply> again = save(*store, request(deckId));
    QVERIFY(again.ok());
    QVERIFY(again.value().duplicate);
    QVERIFY(!again.value().created);
    QVERIFY(store->isSaved(cards::cardKey(u"ame|aki|200"_s, request().choice, deckId)));
}

void TestCardStore::secondPressWhileSavingIsRefused()
{
    signIn();
    auto store = makeStore();
    // Holds back the answer to the first save, so that it is still under way when the second press
    // comes.
    m_server->delay(u"/api/v1/lyrics/cards"_s, 300, 1);
    // The task is kept and not waited for; the save runs on while the test goes on.
    auto first = store->add(request());
    // The card has to be marked as pending before the second press, or that press would be just
    // another save.
    QTRY_VERIFY(store->isPending(cards::cardKey(u"ame|aki|200"_s, request().choice, QString())));
    // Same card and same deck choice, so the same key. The store refuses it by itself, with the
    // message "pending".
    const Result<CardReply> second = save(*store, request());
    QVERIFY(!second.ok());
    QCOMPARE(second.failure().message, u"pending"_s);
    // Another card may be saved meanwhile.
    QVERIFY(save(*store, request({}, 1)).ok());
    // Now the first save is allowed to finish; its key must leave the pending set.
    const Result<CardReply> done = QCoro::waitFor(std::move(first));
    QVERIFY(done.ok());
    QVERIFY(store->state().pending.isEmpty());
    // Two requests for three presses: the first card and the phrase. The refused press never
    // reached the service.
    QCOMPARE(m_service->cardRequests().size(), 2);
}

void TestCardStore::failedSavesChangeNothing_data()
{
    // Status 0 stands for no answer at all, as in errorKey_data.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addRow("deck full") << 409 << u"deck_full"_s << u"card.errFull"_s;
    // The code disagrees with the status on purpose of the check: the status 413 decides the text.
    QTest::addRow("too big") << 413 << u"forbidden_published"_s << u"card.errTooBig"_s;
    QTest::addRow("published") << 403 << u"forbidden_published"_s << u"card.errPublished"_s;
    QTest::addRow("gone") << 404 << u"not_found"_s << u"card.errNotFound"_s;
    QTest::addRow("no answer") << 0 << QString() << u"card.errNetwork"_s;
}

void TestCardStore::failedSavesChangeNothing()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, key);
    signIn();
    auto store = makeStore();
    // Makes the service fail the next save; the retry at the end is expected to succeed without
    // resetting anything.
    m_service->failCards(status, code);
    const Result<CardReply> reply = save(*store, request());
    QVERIFY(!reply.ok());
    // Follows the failure over the whole way, from the HTTP answer through the client and the
    // store to the text key, where errorKey() uses failures made by hand.
    QCOMPARE(cards::errorKey(reply.failure()), key);
    QVERIFY(store->state().saved.isEmpty());
    QVERIFY(store->state().targets.isEmpty());
    // A key left in the pending set would block this card, since add() refuses a card that is
    // still pending.
    QVERIFY(store->state().pending.isEmpty());
    // The entry does not exist at all: a failed save must not write even an empty list.
    QVERIFY(!m_kv->get(cards::CollectedKey));
    // The button works again: the next try goes through.
    QVERIFY(save(*store, request()).ok());
}

QTEST_GUILESS_MAIN(TestCardStore)
#include "tst_cardstore.moc"
