// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace vell {

// Everything that differs between the real service and a local stand-in, fixed per executable.
struct Deployment {
    QUrl serviceOrigin; // the service API, "/api/v1" below it
    QUrl lrclibRoot; // LRCLIB API root, "/get" and "/search" below it
    QString productSite; // named in the LRCLIB client header
    QString googleClientId; // OAuth 2.0 client id; its reverse is a URL scheme
    QUrl googleAuthEndpoint;
    QUrl googleTokenEndpoint;
    QString errorReportDsn; // Sentry-style DSN
    QUrl updaterEndpoint;
    QString updaterPublicKey; // Base64 of the minisign public-key file
    QUrl accountSite; // links of the account panel
    QUrl privacyUrl;
    QUrl termsUrl;
    QUrl supportUrl;
    QUrl appStoreUrl;
    QUrl googlePlayUrl;
    QList<QUrl> developmentOrigins; // plain-http local services; empty in a production build

    // The reversed client id, e.g. "com.googleusercontent.apps.1234-abcd".
    QString googleScheme() const;
    // Origins that the interface's HTTP client may reach (scheme, host and port), each once.
    QList<QUrl> httpOrigins() const;
    QUrl errorReportOrigin() const;

    static Deployment production();
    // Every service on one loopback origin, e.g. "http://127.0.0.1:8787" (the demo and the end-to-end tests).
    static Deployment loopback(const QUrl &origin);
};

// Scheme, host and port of `url` compare equal to those of `origin` (default ports filled in).
bool sameOrigin(const QUrl &url, const QUrl &origin);

} // namespace vell
