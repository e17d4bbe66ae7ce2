// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/updater.h"

#include "backend/update/install.h"
#include "backend/update/manifest.h"
#include "backend/update/minisign.h"
#include "backend/update/package.h"
#include "backend/update/semver.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace vell::update {

using namespace Qt::StringLiterals;

Updater::Updater(QUrl endpoint, QString publicKey, QString currentVersion, QObject *parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_publicKey(std::move(publicKey))
    , m_current(std::move(currentVersion))
    , m_target(runningTarget())
{
    m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString Updater::installedPath() const
{
    return m_installed.isEmpty() ? QCoreApplication::applicationFilePath() : m_installed;
}

namespace {

QNetworkRequest request(const QUrl &url, int stallMs)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(stallMs);
    req.setMaximumRedirectsAllowed(5);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return req;
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

QCoro::Task<UpdateCheck> Updater::check()
{
    UpdateCheck result;
    if (!packageUrlAllowed(m_endpoint)) {
        result.error = u"the update endpoint is not an https address"_s;
        co_return result;
    }
    const qint64 cap = m_limits.manifestBytes;
    QPointer<QNetworkReply> reply = m_nam.get(request(m_endpoint, m_limits.manifestTimeoutMs));
    // Qt's network thread holds no more than this of what arrives while this thread is busy.
    reply->setReadBufferSize(ReadBufferBytes);
    QByteArray body;
    QString tooLarge;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, cap, &body, &tooLarge] {
        if (!tooLarge.isEmpty())
            return;
        if (body.size() + reply->bytesAvailable() > cap) {
            tooLarge = u"the update manifest is larger than %1 bytes"_s.arg(cap);
            reply->abort();
            return;
        }
        body += reply->readAll();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(m_limits.manifestTimeoutMs);
    co_await reply.data();
    if (!reply) {
        result.error = u"the update check was cancelled"_s;
        co_return result;
    }
    reply->disconnect();
    reply->deleteLater();
    if (!tooLarge.isEmpty()) {
        result.error = tooLarge;
        co_return result;
    }
    const int status = statusOf(reply);
    const bool success = status >= 200 && status <= 299;
    // No answer, or a good answer cut off on the way.
    if (status == 0 || (success && reply->error() != QNetworkReply::NoError)) {
        result.error = deadline.isActive() ? u"the update manifest could not be fetched: %1"_s.arg(reply->errorString())
                                           : u"the update manifest took too long"_s;
        co_return result;
    }
    if (!success) {
        result.error = u"the update server answered %1"_s.arg(status);
        co_return result;
    }
    Manifest manifest;
    if (body.size() + reply->bytesAvailable() > cap) {
        result.error = u"the update manifest is larger than %1 bytes"_s.arg(cap);
        co_return result;
    }
    body += reply->readAll();
    if (const QString error = parseManifest(body, m_target, &manifest); !error.isEmpty()) {
        result.error = error;
        co_return result;
    }
    QString why;
    const auto running = parseSemVer(m_current, &why);
    if (!running) {
        result.error = u"the running version is not a semantic version: %1"_s.arg(why);
        co_return result;
    }
    if (compareSemVer(*parseSemVer(manifest.version), *running) <= 0)
        co_return result;
    UpdateOffer offer;
    offer.version = manifest.version;
    offer.current = m_current;
    offer.notes = manifest.notes;
    offer.pubDate = manifest.pubDate;
    offer.target = m_target;
    offer.url = manifest.url;
    offer.signature = manifest.signature;
    offer.installable = installable(installedPath());
    result.offer = std::move(offer);
    co_return result;
}

QCoro::Task<QString> Updater::downloadAndInstall(UpdateOffer offer, std::function<void(const UpdateEvent &)> onEvent)
{
    const QString installed = installedPath();
    if (packageManaged(installed))
        co_return u"the installed program belongs to the system's package manager: %1"_s.arg(installed);
    if (!replaceable(installed))
        co_return u"the installed program cannot be replaced by this user: %1"_s.arg(installed);
    if (!packageUrlAllowed(offer.url))
        co_return u"the package address is not an https address"_s;
    // Refuse a signature we could never accept before spending the download on it.
    QString error;
    const auto key = parsePublicKey(m_publicKey.toUtf8(), &error);
    if (!key)
        co_return u"the update key of this build is unusable: %1"_s.arg(error);
    const auto signature = parseSignature(offer.signature.toUtf8(), &error);
    if (!signature)
        co_return error;

    const qint64 cap = m_limits.packageBytes;
    QPointer<QNetworkReply> reply = m_nam.get(request(offer.url, m_limits.stallTimeoutMs));
    reply->setReadBufferSize(ReadBufferBytes);
    // Streamed to a file beside the program, never held whole in memory.
    PackageFile file(installed);
    QString failure;
    bool started = false;
    auto start = [&](QNetworkReply *r) {
        if (started)
            return;
        started = true;
        UpdateEvent event;
        bool known = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length >= 0)
            event.contentLength = length;
        if (onEvent)
            onEvent(event);
    };
    // A refusal found in the headers ends the transfer at the next piece of body; aborting
    // from inside the header signal upsets the reply.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&, r = reply.data()] {
        const int status = statusOf(r);
        if (status >= 300 && status <= 399)
            return; // a redirect being followed
        if (status < 200 || status > 299) {
            failure = u"the update server answered %1"_s.arg(status);
            return;
        }
        bool known = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > cap) {
            failure = u"the update package is larger than %1 bytes"_s.arg(cap);
            return;
        }
        start(r);
    });
    connect(reply, &QNetworkReply::readyRead, reply, [&, r = reply.data()] {
        if (!failure.isEmpty()) {
            r->abort();
            return;
        }
        if (file.size() + r->bytesAvailable() > cap) {
            failure = u"the update package is larger than %1 bytes"_s.arg(cap);
            r->abort();
            return;
        }
        const QByteArray chunk = r->readAll();
        start(r);
        QString error = file.open();
        if (error.isEmpty())
            error = file.append(chunk);
        if (!error.isEmpty()) {
            failure = error;
            r->abort();
            return;
        }
        if (onEvent && !chunk.isEmpty()) {
            UpdateEvent event;
            event.kind = UpdateEvent::Kind::Progress;
            event.chunkLength = chunk.size();
            onEvent(event);
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [&, r = reply.data()] {
        failure = u"the download took longer than %1 s"_s.arg(m_limits.downloadDeadlineMs / 1000);
        r->abort();
    });
    deadline.start(m_limits.downloadDeadlineMs);
    co_await reply.data();
    deadline.stop();
    if (!reply)
        co_return u"the download was cancelled"_s;
    reply->disconnect();
    reply->deleteLater();
    if (!failure.isEmpty())
        co_return failure;
    if (reply->error() != QNetworkReply::NoError)
        co_return u"the download failed: %1"_s.arg(reply->errorString());
    // Whatever the last signal left unread.
    if (reply->isOpen() && reply->bytesAvailable() > 0) {
        if (file.size() + reply->bytesAvailable() > cap)
            co_return u"the update package is larger than %1 bytes"_s.arg(cap);
        QString error = file.open();
        if (error.isEmpty())
            error = file.append(reply->readAll());
        if (!error.isEmpty())
            co_return error;
    }
    const int status = statusOf(reply);
    if (status < 200 || status > 299)
        co_return u"the update server answered %1"_s.arg(status);
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced != file.size())
        co_return u"the download ended after %1 of %2 bytes"_s.arg(file.size()).arg(announced);
    if (file.size() == 0)
        co_return u"the update package is empty"_s;
    if (onEvent)
        onEvent(UpdateEvent { UpdateEvent::Kind::Finished, std::nullopt, 0 });

    // The program is replaced only by a package that verifies, bytes and release alike.
    QByteArrayView bytes;
    if (const QString error = file.map(&bytes); !error.isEmpty())
        co_return error;
    if (const QString refusal = checkPackage(bytes, *signature, *key, Release { offer.version, m_target });
        !refusal.isEmpty())
        co_return refusal;
    co_return file.install();
}

} // namespace vell::update
