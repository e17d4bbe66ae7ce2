// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/store/analysisstore.h"

#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/learn/store/sampleanalysis.h"
#include "interface/settings/settingsstore.h"
#include "interface/text/analysiskey.h"

#include <QPointer>

namespace vell {

using namespace Qt::StringLiterals;

AnalysisStore::AnalysisStore(ServiceClient *service, SessionStore *session, SettingsStore *settings, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_session(session)
    , m_settings(settings)
{
    connect(settings, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
        if (now.analysisOn != before.analysisOn)
            Q_EMIT changed();
    });
}

bool AnalysisStore::analysisOn() const
{
    return m_settings->state().analysisOn;
}

QString AnalysisStore::labelKey() const
{
    if (m_state.status == u"ready")
        return u"analyze.toggle"_s;
    return analyzing() ? u"analyze.running"_s : u"analyze.button"_s;
}

QString AnalysisStore::tooltipKey() const
{
    if (m_state.status == u"ready")
        return analysisOn() ? u"analyze.hide"_s : u"analyze.show"_s;
    return u"analyze.buttonTitle"_s;
}

void AnalysisStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> AnalysisStore::check(QString lang, QList<TimedLine> timed)
{
    const quint64 mine = ++m_counter;
    QStringList lines = prepareAnalysisLines(timed);
    if (lines.isEmpty()) {
        State idle;
        idle.lang = m_state.lang;
        replace(std::move(idle));
        co_return;
    }
    State checking;
    checking.status = u"checking"_s;
    checking.lines = lines;
    checking.lang = lang;
    replace(checking);

    const QString key = analysisKey(lang, m_settings->state().gloss, lines);
    if (std::optional<Analysis> sample = sampleAnalysisFor(key)) {
        State ready = checking;
        ready.key = key;
        ready.status = u"ready"_s;
        ready.analysis = std::move(sample);
        replace(std::move(ready));
        co_return;
    }
    checking.key = key;
    replace(checking);

    // Failures stay silent: the member is offered the analysis and sees an error only if running
    // it fails.
    QPointer<AnalysisStore> self(this);
    State next = checking;
    next.status = u"available"_s;
    const Result<QString> token = co_await m_session->accessToken();
    if (!self || mine != m_counter)
        co_return;
    if (token) {
        const Result<Json> found = co_await m_service->lyricsLookup(token.value(), key);
        if (!self || mine != m_counter)
            co_return;
        // One that is out of bounds is refused like a failure: offered again, so that running
        // it replaces it or reports the failure.
        if (found && !found.value().is_null()) {
            if (std::optional<Analysis> analysis = Analysis::fromJson(found.value())) {
                next.status = u"ready"_s;
                next.analysis = std::move(analysis);
            }
        }
    }
    replace(std::move(next));
}

QCoro::Task<Result<Done>> AnalysisStore::run()
{
    if (m_state.lines.isEmpty() || m_state.key.isNull())
        co_return Failure::other(u"nothing to analyse"_s);
    const quint64 mine = m_counter;
    const State before = m_state;
    State analysing = m_state;
    analysing.status = u"analyzing"_s;
    replace(analysing);

    Json body = Json::object();
    body["lang"] = toStd(before.lang);
    body["gloss"] = toStd(m_settings->state().gloss);
    Json lines = Json::array();
    for (const QString &line : before.lines)
        lines.push_back(toStd(line));
    body["lines"] = std::move(lines);

    QPointer<AnalysisStore> self(this);
    std::optional<Failure> failure;
    const Result<QString> token = co_await m_session->accessToken();
    if (!self)
        co_return Failure::other(u"closed"_s);
    if (token) {
        const Result<Json> reply = co_await m_service->lyricsAnalyze(token.value(), std::move(body));
        if (!self)
            co_return Failure::other(u"closed"_s);
        if (reply) {
            const Json &value = reply.value();
            const Json record = value.is_object() ? value.value("analysis", Json(nullptr)) : Json(nullptr);
            QString refusal;
            if (std::optional<Analysis> analysis = Analysis::fromJson(record, &refusal)) {
                if (mine == m_counter) {
                    State ready = m_state;
                    ready.status = u"ready"_s;
                    ready.analysis = std::move(analysis);
                    replace(std::move(ready));
                }
                co_return Done {};
            }
            failure
                = Failure::other(refusal.isEmpty() ? u"no analysis in the reply"_s : u"analysis refused: "_s + refusal);
        } else {
            failure = reply.failure();
        }
    } else {
        failure = token.failure();
    }
    if (mine == m_counter) {
        State available = m_state;
        available.status = u"available"_s;
        replace(std::move(available));
    }
    co_return *failure;
}

void AnalysisStore::reset()
{
    ++m_counter;
    State idle;
    idle.lang = m_state.lang;
    replace(std::move(idle));
}

QString AnalysisStore::failureNotice(const Failure &failure)
{
    return failure.isNetwork() ? u"analyze.errNetwork"_s : u"analyze.errGeneric"_s;
}

void AnalysisStore::press()
{
    if (toggle())
        m_settings->set(u"analysisOn"_s, !analysisOn());
    else if (pressable())
        runFromButton();
}

QCoro::Task<> AnalysisStore::runFromButton()
{
    QPointer<AnalysisStore> self(this);
    const Result<Done> outcome = co_await run();
    if (self && !outcome)
        Q_EMIT failed(failureNotice(outcome.failure()));
}

} // namespace vell
