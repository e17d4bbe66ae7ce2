// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/account/failure.h"
#include "interface/learn/analysis.h"
#include "interface/lyrics/timedline.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

#include <optional>

namespace vell {

class ServiceClient;
class SessionStore;
class SettingsStore;

// The analysis of the song that plays: looked up as soon as its synced lines are ready, offered
// when the service has none, run on request. One request counter is shared by check, run and
// reset, so that only the latest operation's answers are applied; requests are never cancelled.
// The demo song's sample analysis needs no request.
class AnalysisStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the main window's interface")
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool analyzing READ analyzing NOTIFY changed)
    // The button: hidden while idle; a toggle of the display once ready; else a button that can
    // be pressed only while an analysis is offered.
    Q_PROPERTY(bool buttonShown READ buttonShown NOTIFY changed)
    Q_PROPERTY(bool toggle READ toggle NOTIFY changed)
    Q_PROPERTY(bool pressable READ pressable NOTIFY changed)
    Q_PROPERTY(bool analysisOn READ analysisOn NOTIFY changed)
    // The toggle shown pressed, with a check mark: ready and shown.
    Q_PROPERTY(bool checked READ checked NOTIFY changed)
    Q_PROPERTY(QString labelKey READ labelKey NOTIFY changed)
    Q_PROPERTY(QString tooltipKey READ tooltipKey NOTIFY changed)
public:
    struct State {
        QString key; // null: none
        QString status = QStringLiteral("idle"); // "idle", "checking", "available", "analyzing", "ready"
        std::optional<Analysis> analysis;
        QStringList lines; // the prepared texts
        QString lang = QStringLiteral("ja");
        bool operator==(const State &) const = default;
    };

    AnalysisStore(ServiceClient *service, SessionStore *session, SettingsStore *settings, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    QString status() const { return m_state.status; }
    bool analyzing() const { return m_state.status == u"analyzing"; }
    bool buttonShown() const { return m_state.status != u"idle"; }
    bool toggle() const { return m_state.status == u"ready"; }
    bool pressable() const { return m_state.status == u"available"; }
    bool analysisOn() const;
    bool checked() const { return toggle() && analysisOn(); }
    QString labelKey() const;
    QString tooltipKey() const;

    // Finds out whether an analysis of `timed` in `lang` (and the gloss setting) exists; ends in
    // "idle", "ready" or "available".
    QCoro::Task<> check(QString lang, QList<TimedLine> timed);
    // Asks the service to analyse the current lines; ends in "ready", or in "available" and fails.
    QCoro::Task<Result<Done>> run();
    // Forgets everything; every answer still under way is dropped.
    void reset();

    // The button: once ready it shows or hides the analysis; while one is offered it runs it and
    // reports a failure by `failed`; otherwise it does nothing.
    Q_INVOKABLE void press();

    // The notice for a failed run: one for no connection, one for anything else.
    static QString failureNotice(const Failure &failure);

Q_SIGNALS:
    // The state, or the analysisOn setting, changed.
    void changed();
    // A run from the button failed; `noticeKey` names the catalog text to show.
    void failed(const QString &noticeKey);

private:
    QCoro::Task<> runFromButton();
    void replace(State next);

    ServiceClient *m_service;
    SessionStore *m_session;
    SettingsStore *m_settings;
    State m_state;
    quint64 m_counter = 0;
};

} // namespace vell
