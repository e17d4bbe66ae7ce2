// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/poller.h"

#include "backend/now_playing/playerservice.h"

#include <QThread>

#include <chrono>
#include <thread>

namespace vell::backend {

Poller::Poller(PlayerService &service, Emit emit)
    : m_service(service)
    , m_emit(std::move(emit))
{ }

Poller::~Poller()
{
    stop();
}

bool Poller::start()
{
    if (m_thread)
        return m_thread->isRunning();
    m_stop.store(false);
    // A QThread rather than std::thread: the stack size can be set, and QProcess and QtDBus find
    // the event dispatcher they expect.
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("now-playing poller"));
    m_thread->setStackSize(StackSize);
    m_thread->start();
    // QThread only warns when the system refuses the thread; the caller must know.
    return m_thread->isRunning() || m_thread->isFinished();
}

void Poller::stop()
{
    if (!m_thread)
        return;
    m_stop.store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

int Poller::pauseFor(const NowPlaying &record)
{
    return record.track && record.track->playing ? PlayingPauseMs : IdlePauseMs;
}

double Poller::wallClockMs()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    if (sinceEpoch < 0)
        return 0;
    const double seconds = double(sinceEpoch / 1'000'000'000) + double(sinceEpoch % 1'000'000'000) / 1e9;
    return seconds * 1000.0;
}

void Poller::run()
{
    while (!m_stop.load()) {
        const NowPlaying record = m_service.probeAllPlayers();
        Json payload = Json::object();
        payload["report"] = record.toJson();
        payload["at"] = wallClockMs();
        m_emit(payload);

        // Counted in slices, not against a clock: a wake request cuts only the remaining sleep.
        const int pause = pauseFor(record);
        for (int slept = 0; slept < pause && !m_stop.load(); slept += SliceMs) {
            if (m_service.takeWakeRequest())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(SliceMs)); // resumes after EINTR
        }
    }
}

} // namespace vell::backend
