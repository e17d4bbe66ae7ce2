// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace vell {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct FetchRequest {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    // Time from sending to the last byte of the body, and the most body bytes taken; 0 takes
    // the client's defaults (HttpClient::DefaultDeadlineMs, DefaultMaxBodyBytes).
    int timeoutMs = 0;
    qint64 maxBodyBytes = 0;
};

// A response with a status, or a network failure (`networkError` set, status 0).
struct FetchResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QString networkError;

    bool failed() const { return !networkError.isEmpty(); }
    bool ok() const { return !failed() && status >= 200 && status <= 299; }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

} // namespace vell
