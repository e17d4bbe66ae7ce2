// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/session/sessionkeychain.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

template<typename JobT> std::unique_ptr<JobT, DeleteLater> makeJob(const QString &service)
{
    std::unique_ptr<JobT, DeleteLater> job(new JobT(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(SessionKeychain::account());
    return job;
}

QCoro::Task<void> run(QKeychain::Job *job)
{
    // A job may finish inside start() when it fails at once; then there is nothing to wait for.
    bool finished = false;
    const auto guard = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(guard);
}

QString errorText(const QKeychain::Job &job)
{
    const QString text = job.errorString();
    const QString described = text.isEmpty() ? u"credential store error %1"_s.arg(int(job.error())) : text;
    // No secret service on the bus is its own case: the member has to install or start one.
    if (job.error() == QKeychain::NoBackendAvailable || text.contains(u"org.freedesktop.secrets"_s))
        return QString::fromLatin1(Reply::NoCredentialStore) + u": "_s + described;
    return described;
}

} // namespace

QString SessionKeychain::defaultService()
{
    return u"com.orrinmabble.vell"_s;
}

QString SessionKeychain::account()
{
    return u"refresh-token"_s;
}

SessionKeychain::SessionKeychain(QString service)
    : m_service(std::move(service))
{ }

QCoro::Task<Reply> SessionKeychain::load() const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service);
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError: {
        Json token = toStd(job->textData());
        co_return Reply::success(std::move(token));
    }
    case QKeychain::EntryNotFound:
        co_return Reply::success();
    default:
        co_return Reply::failure(errorText(*job));
    }
}

QCoro::Task<Reply> SessionKeychain::save(QString token) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service);
    job->setTextData(token);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        co_return Reply::failure(errorText(*job));
    co_return Reply::success();
}

QCoro::Task<Reply> SessionKeychain::clear() const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return Reply::failure(errorText(*job));
    co_return Reply::success();
}

} // namespace vell::backend
