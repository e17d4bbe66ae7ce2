// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakes/fakehttpserver.h"

#include <QHash>

namespace vell::fakes {

// The update endpoint of the service: a manifest at "/api/v1/vell/latest.json" and packages
// under "/updates/", on the same loopback server as the other fakes.
class FakeUpdates
{
public:
    static constexpr auto ManifestPath = "/api/v1/vell/latest.json";

    explicit FakeUpdates(FakeHttpServer &server);

    // The manifest, served as JSON (an unset manifest answers 404).
    void setManifest(const Json &manifest);
    // Any bytes at all, for manifests that are not JSON or too large.
    void setRawManifest(QByteArray body);

    // Serves `response` (usually just a body) at "/updates/<name>"; returns its address.
    QUrl addPackage(const QString &name, FakeResponse response);
    QUrl addPackage(const QString &name, QByteArray bytes) { return addPackage(name, FakeResponse { 200, {}, bytes }); }

    // A manifest offering `version` for `target` in `platforms`.
    static Json manifest(const QString &version, const QString &target, const QUrl &url, const QString &signature,
        const QString &pubDate = QStringLiteral("2026-12-20T09:30:00Z"));

    int packageRequests(const QString &name) const;

private:
    FakeHttpServer &m_server;
    std::optional<QByteArray> m_manifest;
    QHash<QString, FakeResponse> m_packages;
};

} // namespace vell::fakes
