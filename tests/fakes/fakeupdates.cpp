// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakeupdates.h"

namespace vell::fakes {

using namespace Qt::StringLiterals;

FakeUpdates::FakeUpdates(FakeHttpServer &server)
    : m_server(server)
{
    server.route("GET", QString::fromLatin1(ManifestPath), [this](const FakeRequest &) {
        if (!m_manifest)
            return FakeResponse::empty(404);
        return FakeResponse::text(*m_manifest, 200, "application/json");
    });
    server.routePrefix("GET", u"/updates/"_s, [this](const FakeRequest &request) {
        const auto it = m_packages.constFind(request.path.mid(9));
        if (it == m_packages.cend())
            return FakeResponse::empty(404);
        FakeResponse response = *it;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        return response;
    });
}

void FakeUpdates::setManifest(const Json &manifest)
{
    const std::string text = dumpJson(manifest);
    m_manifest = QByteArray(text.data(), qsizetype(text.size()));
}

void FakeUpdates::setRawManifest(QByteArray body)
{
    m_manifest = std::move(body);
}

QUrl FakeUpdates::addPackage(const QString &name, FakeResponse response)
{
    m_packages.insert(name, std::move(response));
    QUrl url = m_server.origin();
    url.setPath(u"/updates/"_s + name);
    return url;
}

Json FakeUpdates::manifest(
    const QString &version, const QString &target, const QUrl &url, const QString &signature, const QString &pubDate)
{
    Json entry = Json::object();
    entry["signature"] = toStd(signature);
    entry["url"] = toStd(url.toString());
    Json m = Json::object();
    m["version"] = toStd(version);
    m["notes"] = "Smoother lines and a quieter overlay.";
    m["pub_date"] = toStd(pubDate);
    m["platforms"] = Json::object();
    m["platforms"][toStd(target)] = entry;
    return m;
}

int FakeUpdates::packageRequests(const QString &name) const
{
    return int(m_server.paths().count(u"/updates/"_s + name));
}

} // namespace vell::fakes
