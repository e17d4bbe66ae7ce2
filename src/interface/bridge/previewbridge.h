// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"
#include "core/httpclient.h"
#include "interface/bridge/bridge.h"

namespace vell {

// The interface without a backend: commands reject at once, events stay inside this window,
// HTTP goes out directly (still limited to the deployment's origins), links open with the
// desktop's URL handler.
class PreviewBridge : public Bridge
{
    Q_OBJECT
public:
    explicit PreviewBridge(
        const Deployment &deployment, QString label = QStringLiteral("main"), QObject *parent = nullptr);

    bool inShell() const override { return false; }
    QString windowLabel() const override { return m_label; }
    QCoro::Task<Reply> callCommand(QString name, Json args = Json::object()) override;
    QMetaObject::Connection listen(const QString &event, QObject *context, Listener listener) override;
    void emitAll(const QString &event, const Json &payload) override;
    void emitTo(const QString &label, const QString &event, const Json &payload) override;
    QCoro::Task<FetchResponse> shellFetch(FetchRequest request) override;
    bool openExternal(const QUrl &url) override;

    static QString rejectionText(const QString &command);

Q_SIGNALS:
    void localEvent(const QString &event, const vell::Json &payload);

private:
    QString m_label;
    HttpClient m_http;
};

} // namespace vell
