// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fetch.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

namespace vell {

// HTTP restricted to a list of origins. A URL outside them is refused before any connection
// is made; the refusal is a network failure with a clear text.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(QList<QUrl> allowedOrigins, QObject *parent = nullptr);

    bool allows(const QUrl &url) const;
    QCoro::Task<FetchResponse> fetch(FetchRequest request);

    static QString refusalText(const QUrl &url);

private:
    QList<QUrl> m_origins;
    QNetworkAccessManager m_nam;
};

} // namespace vell
