// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/deployment.h"

#include <QStringList>

namespace vell {

using namespace Qt::StringLiterals;

QString Deployment::googleScheme() const
{
    QStringList parts = googleClientId.split(u'.');
    std::reverse(parts.begin(), parts.end());
    return parts.join(u'.');
}

QUrl Deployment::errorReportOrigin() const
{
    // A DSN is "scheme://key@host[:port]/project"; reports go to the same host without the key.
    QUrl dsn(errorReportDsn);
    QUrl origin;
    origin.setScheme(dsn.scheme());
    origin.setHost(dsn.host());
    origin.setPort(dsn.port());
    return origin;
}

QList<QUrl> Deployment::httpOrigins() const
{
    QList<QUrl> origins;
    for (const QUrl &url : { serviceOrigin, lrclibRoot, googleTokenEndpoint, errorReportOrigin() }) {
        QUrl origin;
        origin.setScheme(url.scheme());
        origin.setHost(url.host());
        origin.setPort(url.port());
        if (std::none_of(origins.begin(), origins.end(), [&](const QUrl &o) { return sameOrigin(origin, o); }))
            origins << origin;
    }
    for (const QUrl &origin : developmentOrigins)
        if (std::none_of(origins.begin(), origins.end(), [&](const QUrl &o) { return sameOrigin(origin, o); }))
            origins << origin;
    return origins;
}

Deployment Deployment::production()
{
    Deployment d;
    d.serviceOrigin = QUrl(u"https://api.vell.orrinmabble.com"_s);
    d.lrclibRoot = QUrl(u"https://lrclib.net/api"_s);
    d.productSite = u"https://vell.orrinmabble.com"_s;
    d.googleClientId = u"318472096543-7pk3vq0f2mhd8n4s1lr6cj9tbe5wu0ax.apps.googleusercontent.com"_s;
    d.googleAuthEndpoint = QUrl(u"https://accounts.google.com/o/oauth2/v2/auth"_s);
    d.googleTokenEndpoint = QUrl(u"https://oauth2.googleapis.com/token"_s);
    d.errorReportDsn = u"https://5b7f1c2e9a4d4e0f8c3b6a1d2e9f0a7b@errors.orrinmabble.com/4"_s;
    d.updaterEndpoint = QUrl(d.serviceOrigin.toString() + u"/api/v1/vell/latest.json"_s);
    // minisign public key of the release builds (comment line + key line), Base64 as the updater takes it
    d.updaterPublicKey = u"dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTNGMjE5QzQ0RTVEODcwQgpSV1FMaDEx"
                         u"T3hCbnlvNXBqS2dBUnNVWDBrOHE2Vm5mWVZBMWRtdXB4N0J2d3ZZcU1mS2l0N1ZnVQo="_s;
    d.accountSite = QUrl(u"https://orrinmabble.com/account"_s);
    d.privacyUrl = QUrl(u"https://orrinmabble.com/privacy"_s);
    d.termsUrl = QUrl(u"https://orrinmabble.com/terms"_s);
    d.supportUrl = QUrl(u"mailto:support@orrinmabble.com"_s);
    d.appStoreUrl = QUrl(u"https://orrinmabble.com/app"_s);
    d.googlePlayUrl = QUrl(u"https://orrinmabble.com/app/android"_s);
    return d;
}

Deployment Deployment::loopback(const QUrl &origin)
{
    const QString base = origin.toString(QUrl::StripTrailingSlash);
    Deployment d = production();
    d.serviceOrigin = QUrl(base);
    d.lrclibRoot = QUrl(base + u"/lrclib/api"_s);
    d.googleAuthEndpoint = QUrl(base + u"/google/auth"_s);
    d.googleTokenEndpoint = QUrl(base + u"/google/token"_s);
    QUrl dsn(base + u"/9"_s);
    dsn.setUserName(u"0123456789abcdef0123456789abcdef"_s);
    d.errorReportDsn = dsn.toString();
    d.updaterEndpoint = QUrl(base + u"/api/v1/vell/latest.json"_s);
    // The local development service over plain http, for this build only.
    d.developmentOrigins = { QUrl(u"http://localhost:8787"_s), QUrl(u"http://127.0.0.1:8787"_s) };
    return d;
}

static int effectivePort(const QUrl &url)
{
    if (url.port() != -1)
        return url.port();
    if (url.scheme() == u"https")
        return 443;
    if (url.scheme() == u"http")
        return 80;
    return -1;
}

bool sameOrigin(const QUrl &url, const QUrl &origin)
{
    return url.isValid() && origin.isValid() && url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(origin);
}

} // namespace vell
