// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fetch.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

namespace vell {

// HTTP restricted to a list of origins. A URL outside them is refused before any connection
// is made; the refusal is a network failure with a clear text. Every request has a total
// deadline and a cap on its body, both checked while the answer arrives. A redirect to another
// origin goes without the request's credentials (Authorization and Cookie).
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultDeadlineMs = 60000;
    static constexpr qint64 DefaultMaxBodyBytes = 64 << 20;
    static constexpr int MaxRedirects = 5;
    // What Qt may hold of an answer that this thread has not read yet.
    static constexpr qint64 ReadBufferBytes = 256 << 10;

    explicit HttpClient(QList<QUrl> allowedOrigins, QObject *parent = nullptr);

    bool allows(const QUrl &url) const;
    QCoro::Task<FetchResponse> fetch(FetchRequest request);

    static QString refusalText(const QUrl &url);
    static QString deadlineText(int ms);
    static QString tooLargeText(qint64 maxBytes);
    static QString redirectRefusalText(const QUrl &target);
    static QString tooManyRedirectsText();

private:
    QList<QUrl> m_origins;
    QNetworkAccessManager m_nam;
};

} // namespace vell
