// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/updates/updatestore.h"

#include "interface/bridge/bridge.h"

#include <QCoroTask>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

UpdateStore::UpdateStore(Bridge *bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{
    m_first.setSingleShot(true);
    m_first.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    m_first.setInterval(FirstCheckMs);
    m_every.setInterval(CheckIntervalMs);
    connect(&m_first, &QTimer::timeout, this, &UpdateStore::check);
    connect(&m_every, &QTimer::timeout, this, &UpdateStore::check);
}

QString UpdateStore::statusName(Status status)
{
    switch (status) {
    case Status::Idle:
        return u"idle"_s;
    case Status::Checking:
        return u"checking"_s;
    case Status::Available:
        return u"available"_s;
    case Status::None:
        return u"none"_s;
    case Status::Error:
        return u"error"_s;
    case Status::Downloading:
        return u"downloading"_s;
    }
    return {};
}

bool UpdateStore::barVisible() const
{
    return !m_state.dismissed && (m_state.status == Status::Available || m_state.status == Status::Downloading);
}

int UpdateStore::percent() const
{
    return int(std::lround(m_state.progress * 100));
}

QString UpdateStore::barTextKey() const
{
    if (downloading())
        return u"update.progress"_s;
    // Where the program cannot be replaced the bar only offers the download.
    return m_state.installable ? u"update.ready"_s : u"update.available"_s;
}

QString UpdateStore::installKey() const
{
    return m_state.installable ? u"update.install"_s : u"update.download"_s;
}

QString UpdateStore::versionLine() const
{
    return u"Mabble Vell v"_s + m_state.current;
}

bool UpdateStore::hasButton() const
{
    return m_bridge && m_bridge->inShell();
}

QString UpdateStore::buttonKey() const
{
    switch (m_state.status) {
    case Status::Available:
        return installKey();
    case Status::Checking:
        return u"update.checking"_s;
    case Status::Downloading:
        return u"update.downloading"_s;
    case Status::None:
        return u"update.none"_s;
    case Status::Error:
        return u"update.error"_s;
    case Status::Idle:
        break;
    }
    return u"update.check"_s;
}

bool UpdateStore::buttonEnabled() const
{
    return m_state.status != Status::Checking && m_state.status != Status::Downloading;
}

void UpdateStore::check()
{
    if (!m_bridge || !m_bridge->inShell() || !buttonEnabled())
        return;
    State next = m_state;
    next.status = Status::Checking;
    replace(next);
    runCheck();
}

QCoro::Task<> UpdateStore::runCheck()
{
    QPointer<UpdateStore> self(this);
    QPointer<Bridge> bridge = m_bridge;
    // Both questions at once.
    auto checking = bridge->checkForUpdate();
    auto asking = bridge->runningVersion();
    const UpdateCheck found = co_await checking;
    const std::optional<QString> running = co_await asking;
    if (!self)
        co_return;
    State next = self->m_state;
    if (found.failed() || !running) {
        next.status = Status::Error;
        self->replace(next);
        Q_EMIT self->failed(found.failed() ? found.error : u"the running version is unknown"_s);
        co_return;
    }
    if (found.offer) {
        self->m_offer = found.offer;
        next.status = Status::Available;
        next.current = *running;
        next.version = found.offer->version;
        next.installable = found.offer->installable;
    } else {
        self->m_offer.reset();
        next.status = Status::None;
        next.current = *running;
        next.version.reset();
    }
    self->replace(next);
}

void UpdateStore::install()
{
    if (!m_offer || !m_bridge || m_state.status == Status::Downloading || m_state.status == Status::Checking)
        return;
    if (!m_offer->installable) {
        // Installed by the package manager: the user gets the package and nothing is replaced.
        m_bridge->openExternal(m_offer->url);
        return;
    }
    State next = m_state;
    next.status = Status::Downloading;
    next.progress = 0;
    m_downloaded = 0;
    m_total = 0;
    replace(next);
    runInstall(*m_offer);
}

QCoro::Task<> UpdateStore::runInstall(UpdateOffer offer)
{
    QPointer<UpdateStore> self(this);
    QPointer<Bridge> bridge = m_bridge;
    Bridge::UpdateListener listener = [self](const UpdateEvent &event) {
        if (!self)
            return;
        if (event.kind == UpdateEvent::Kind::Started) {
            self->m_total = event.contentLength.value_or(0);
        } else if (event.kind == UpdateEvent::Kind::Progress) {
            self->m_downloaded += event.chunkLength;
            if (self->m_total > 0) {
                State next = self->m_state;
                next.progress = std::min(1.0, double(self->m_downloaded) / double(self->m_total));
                self->replace(next);
            }
        }
    };
    // Arguments are made outside the awaited expression: g++ 12 mishandles temporaries there.
    auto installing = bridge->downloadAndInstall(std::move(offer), std::move(listener));
    const QString error = co_await installing;
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        State next = self->m_state;
        next.status = Status::Error;
        self->replace(next);
        Q_EMIT self->failed(error);
        co_return;
    }
    if (bridge)
        bridge->restart();
}

void UpdateStore::dismiss()
{
    State next = m_state;
    next.dismissed = true;
    replace(next);
}

void UpdateStore::press()
{
    if (!buttonEnabled())
        return;
    if (m_state.status == Status::Available)
        install();
    else
        check();
}

void UpdateStore::setScheduled(bool on)
{
    if (!on) {
        m_first.stop();
        m_every.stop();
        return;
    }
    if (!hasButton() || scheduled())
        return;
    m_first.start();
    m_every.start();
}

void UpdateStore::setSchedule(int firstMs, int everyMs)
{
    m_first.setInterval(firstMs);
    m_every.setInterval(everyMs);
}

void UpdateStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace vell
