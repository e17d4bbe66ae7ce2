// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/cardactions.h"

#include "core/boundedtext.h"
#include "interface/i18n/translator.h"
#include "interface/learn/tips/tipstore.h"
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"

namespace vell {

using namespace Qt::StringLiterals;

CardActionsModel::CardActionsModel(QObject *parent)
    : QObject(parent)
{ }

void CardActionsModel::setView(MainView *view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
    if (m_wired)
        wire();
}

void CardActionsModel::componentComplete()
{
    m_wired = true;
    wire();
}

void CardActionsModel::wire()
{
    if (!m_view || !m_view->root() || !store())
        return;
    Interface *root = m_view->root();
    connect(root->tips(), &TipStore::changed, this, &CardActionsModel::refresh);
    connect(root->cards(), &CardStore::changed, this, &CardActionsModel::refresh);
    connect(root->settings(), &SettingsStore::changed, this, &CardActionsModel::refresh);
    connect(root->nowPlaying(), &NowPlayingStore::changed, this, &CardActionsModel::refresh);
    connect(m_view, &MainView::trChanged, this, &CardActionsModel::refresh);
    if (LyricsStore *lyrics = m_view->lyrics())
        connect(lyrics, &LyricsStore::changed, this, &CardActionsModel::refresh);
    refresh();
}

void CardActionsModel::refresh()
{
    const bool now = shown();
    // The member's decks are asked for when the first card actions appear, and again after a failure
    // only when the actions appear anew.
    if (now && !m_wasShown && !store()->state().decks)
        store()->loadDecks();
    m_wasShown = now;
    Q_EMIT changed();
}

CardStore *CardActionsModel::store() const
{
    return m_view && m_view->root() ? m_view->root()->cards() : nullptr;
}

bool CardActionsModel::shown() const
{
    return store() && m_view->root()->tips()->pinned() && m_view->root()->nowPlaying()->state().track.has_value();
}

QString CardActionsModel::lang() const
{
    return m_view && m_view->lyrics() ? m_view->lyrics()->state().lang : QString();
}

QString CardActionsModel::songKey() const
{
    return m_view && m_view->root() ? m_view->root()->nowPlaying()->songKey() : QString();
}

QString CardActionsModel::deckInUse() const
{
    return store() ? store()->deckInUse(lang()) : QString();
}

QList<CardChoice> CardActionsModel::currentChoices() const
{
    if (!store())
        return {};
    const std::optional<Tip> &tip = m_view->root()->tips()->tip();
    if (!tip)
        return {};
    return cards::cardChoices(tip->tok, tip->spans, tip->line);
}

QVariantList CardActionsModel::choices() const
{
    QVariantList list;
    if (!store())
        return list;
    const Translator *t = m_view->tr();
    const QString deck = deckInUse();
    const QString song = songKey();
    const bool blankTitle = deck == cards::NewDeck && m_newTitle.trimmed().isEmpty();
    for (const CardChoice &choice : currentChoices()) {
        const QString key = cards::cardKey(song, choice, deck);
        const bool saved = store()->isSaved(key);
        list.append(QVariantMap { { u"kind"_s, choice.kind }, { u"label"_s, t->t(u"tip."_s + choice.kind) },
            { u"front"_s, choice.front }, { u"saved"_s, saved },
            { u"enabled"_s, !saved && !store()->isPending(key) && !blankTitle } });
    }
    return list;
}

QList<QPair<QString, QString>> CardActionsModel::options() const
{
    QList<QPair<QString, QString>> list;
    if (!store())
        return list;
    const Translator *t = m_view->tr();
    const QString language = lang();
    const std::optional<QList<Deck>> &decks = store()->state().decks;
    bool lyricDeck = false;
    if (decks)
        for (const Deck &deck : *decks)
            lyricDeck = lyricDeck || (deck.lyrics && deck.language == language);
    if (!lyricDeck)
        list.append({ QString(),
            t->t(u"tip.defaultDeck"_s,
                { { u"title"_s, cards::defaultDeckTitle(language, m_view->root()->settings()->gloss()) } }) });
    if (decks)
        for (const Deck &deck : *decks)
            list.append({ deck.id,
                t->t(u"tip.deckOption"_s,
                    { { u"title"_s, bounded::name(deck.title) }, { u"n"_s, t->formatNumber(deck.cardCount) } }) });
    list.append({ cards::NewDeck, t->t(u"tip.newDeck"_s) });
    return list;
}

QVariantList CardActionsModel::deckOptions() const
{
    QVariantList list;
    for (const auto &[value, label] : options())
        list.append(QVariantMap { { u"value"_s, value }, { u"label"_s, label } });
    return list;
}

int CardActionsModel::deckIndex() const
{
    const QString deck = deckInUse();
    const QList<QPair<QString, QString>> list = options();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].first == deck)
            return int(i);
    return -1;
}

bool CardActionsModel::publishWarn() const
{
    if (!store() || !store()->state().decks)
        return false;
    const QString deck = deckInUse();
    for (const Deck &d : *store()->state().decks)
        if (d.id == deck)
            return !d.lyrics;
    return false;
}

void CardActionsModel::choose(int index)
{
    const QList<QPair<QString, QString>> list = options();
    if (!store() || index < 0 || index >= list.size())
        return;
    store()->setTarget(lang(), list[index].first);
}

void CardActionsModel::setNewTitle(const QString &title)
{
    const QString next = title.left(TitleLimit);
    if (next == m_newTitle)
        return;
    m_newTitle = next;
    Q_EMIT changed();
}

void CardActionsModel::save(int index)
{
    const QList<CardChoice> list = currentChoices();
    if (!shown() || index < 0 || index >= list.size())
        return;
    const QString deck = deckInUse();
    if (deck == cards::NewDeck && m_newTitle.trimmed().isEmpty())
        return;
    const std::optional<Tip> &tip = m_view->root()->tips()->tip();
    const auto &track = m_view->root()->nowPlaying()->state().track;
    CardRequest request { songKey(), lang(), track ? track->title : QString(), track ? track->artist : QString(),
        tip->line, list[index], deck, m_newTitle, m_view->root()->settings()->gloss() };
    runSave(std::move(request));
}

QCoro::Task<> CardActionsModel::runSave(CardRequest request)
{
    QPointer<CardActionsModel> self(this);
    QPointer<MainView> view(m_view);
    const QString front = request.choice.front;
    const bool toNewDeck = request.deck == cards::NewDeck;
    const Result<CardReply> reply = co_await store()->add(std::move(request));
    if (!view)
        co_return;
    const Translator *t = view->tr();
    if (!reply) {
        // The store refused a second press of the same button; the first one will answer.
        if (reply.failure().kind == Failure::Kind::Other && reply.failure().message == u"pending")
            co_return;
        view->notices()->show(t->t(cards::errorKey(reply.failure())), u"error"_s);
        co_return;
    }
    const CardReply &r = reply.value();
    if (r.duplicate)
        view->notices()->show(t->t(
            u"tip.duplicate"_s, { { u"deck"_s, bounded::name(r.deckTitle) }, { u"front"_s, bounded::name(front) } }));
    else
        view->notices()->show(t->t(u"tip.saved"_s, { { u"deck"_s, bounded::name(r.deckTitle) } }));
    if (self && toNewDeck)
        self->setNewTitle({});
}

} // namespace vell
