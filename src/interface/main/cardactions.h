// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/learn/cards/cardstore.h"
#include "interface/main/mainview.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

namespace vell {

// The card actions at the foot of a pinned word tip: the deck selector and its options, the new deck's
// title, the publishing warning and one save button per card the token offers.
class CardActionsModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vell::MainView *view READ view WRITE setView NOTIFY viewChanged REQUIRED)
    // A pinned tip while a track plays.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The token offers no card: only the hint to close the tip is shown.
    Q_PROPERTY(bool hasChoices READ hasChoices NOTIFY changed)
    // One per card: kind, label, front, saved, enabled.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    // The selector's entries: value and label.
    Q_PROPERTY(QVariantList deckOptions READ deckOptions NOTIFY changed)
    Q_PROPERTY(int deckIndex READ deckIndex NOTIFY changed)
    Q_PROPERTY(bool newDeck READ newDeck NOTIFY changed)
    Q_PROPERTY(QString newTitle READ newTitle NOTIFY changed)
    Q_PROPERTY(bool publishWarn READ publishWarn NOTIFY changed)

public:
    static constexpr int TitleLimit = 60;

    explicit CardActionsModel(QObject *parent = nullptr);

    MainView *view() const { return m_view; }
    void setView(MainView *view);
    void classBegin() override { }
    void componentComplete() override;

    bool shown() const;
    bool hasChoices() const { return !currentChoices().isEmpty(); }
    QVariantList choices() const;
    QVariantList deckOptions() const;
    int deckIndex() const;
    bool newDeck() const { return deckInUse() == cards::NewDeck; }
    QString newTitle() const { return m_newTitle; }
    bool publishWarn() const;

    // The option at `index` of deckOptions becomes the song language's deck.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void setNewTitle(const QString &title);
    // Saves the card of choices()[index].
    Q_INVOKABLE void save(int index);
    QCoro::Task<> runSave(CardRequest request);

    QList<CardChoice> currentChoices() const;
    QString deckInUse() const;

Q_SIGNALS:
    void viewChanged();
    void changed();

private:
    void wire();
    void refresh();
    QString lang() const;
    QString songKey() const;
    CardStore *store() const;
    QList<QPair<QString, QString>> options() const;

    QPointer<MainView> m_view;
    QString m_newTitle;
    bool m_wired = false;
    bool m_wasShown = false;
};

} // namespace vell
