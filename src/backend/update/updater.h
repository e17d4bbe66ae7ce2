// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/update.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace vell::update {

// What Qt may hold of an answer before this thread reads it.
inline constexpr qint64 ReadBufferBytes = 256 * 1024;

struct Limits {
    qint64 manifestBytes = 64 * 1024;
    int manifestTimeoutMs = 30'000;
    qint64 packageBytes = 256 * 1024 * 1024;
    int stallTimeoutMs = 60'000; // no byte for this long ends the download
    int downloadDeadlineMs = 15 * 60'000; // the whole download, start to end
};

// The updater service: reads the manifest at the deployment's endpoint, downloads the package
// for this build to a file beside the program, verifies it with the deployment's minisign key
// (the bytes, and the release its trusted comment names) and only then replaces the installed
// executable. Failures are texts, never exceptions.
class Updater : public QObject
{
    Q_OBJECT
public:
    Updater(QUrl endpoint, QString publicKey, QString currentVersion, QObject *parent = nullptr);

    QString currentVersion() const { return m_current; }
    // The executable that an update replaces (the running program unless a test says otherwise).
    QString installedPath() const;
    void setInstalledPath(const QString &path) { m_installed = path; }
    void setLimits(const Limits &limits) { m_limits = limits; }
    void setTarget(const QString &target) { m_target = target; }

    // None when the manifest offers nothing newer than the running version.
    QCoro::Task<UpdateCheck> check();
    // Downloads `offer`'s package (reporting progress), verifies it and installs it. Returns the
    // failure text, empty once the new version is in place. Nothing is replaced on failure.
    QCoro::Task<QString> downloadAndInstall(UpdateOffer offer, std::function<void(const UpdateEvent &)> onEvent);

private:
    QUrl m_endpoint;
    QString m_publicKey;
    QString m_current;
    QString m_installed;
    QString m_target;
    Limits m_limits;
    QNetworkAccessManager m_nam;
};

} // namespace vell::update
