// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakes/fakehttpserver.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vell::fakes {

// The lyrics service's lookup endpoints ("/get", "/get/{id}", "/search", "/get-cached") on a
// FakeHttpServer, mounted under each of `mounts`. Names are matched after the service's own
// normalisation; "/get" wants exact names and a duration within 2 s, the lowest id wins.
class FakeLrclib
{
public:
    // Switches for testing a client against the variants the service has shipped.
    struct Quirks {
        bool lyricsfileKey = false; // an extra, unknown key in every record
        bool documentedErrors = false; // {"code", "name", "message"} instead of {"message", "name", "statusCode"}
        bool integerDurations = false; // 233 rather than 233.0 where the value is whole
    };

    explicit FakeLrclib(
        FakeHttpServer &server, QStringList mounts = { QStringLiteral("/lrclib/api"), QStringLiteral("/api") });
    FakeLrclib(const FakeLrclib &) = delete;
    FakeLrclib &operator=(const FakeLrclib &) = delete;

    // A record in the service's shape; a missing id takes the next free one. Returns the id.
    qint64 add(const Json &record);
    // Every object of a JSON array; false (and nothing added) if `records` is not such an array.
    bool addAll(const Json &records);
    void clear() { m_records.clear(); }

    Quirks quirks;

    // The API root under the first mount, as Deployment::loopback(server.origin()) has it.
    QUrl root() const;
    // The first mount's path of an endpoint: path(u"/search") == "/lrclib/api/search".
    QString path(const QString &endpoint) const;

    // The service's own error answer for 400, 404, 500 or 503 (503 with "Retry-After: 1").
    FakeResponse error(int status, const QString &message = {}) const;

    static QString normalise(const QString &name);
    static QStringList tokens(const QString &normalised);

private:
    struct Record {
        qint64 id = 0;
        QString trackName, artistName, albumName;
        std::optional<double> duration;
        bool instrumental = false;
        QString plainLyrics, syncedLyrics;
        QString nTrack, nArtist, nAlbum;
        QStringList tTrack, tArtist, tAlbum;
    };

    Json recordJson(const Record &record) const;
    FakeResponse get(const FakeRequest &request) const;
    FakeResponse getById(const FakeRequest &request, const QString &mount) const;
    FakeResponse search(const FakeRequest &request) const;

    FakeHttpServer &m_server;
    QStringList m_mounts;
    QList<Record> m_records;
    qint64 m_nextId = 1;
};

} // namespace vell::fakes
