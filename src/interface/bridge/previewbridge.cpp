// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/bridge/previewbridge.h"

#include <QDesktopServices>

namespace vell {

using namespace Qt::StringLiterals;

PreviewBridge::PreviewBridge(const Deployment &deployment, QString label, QObject *parent)
    : Bridge(parent)
    , m_label(std::move(label))
    , m_http(deployment.httpOrigins())
{ }

QString PreviewBridge::rejectionText(const QString &command)
{
    return command + u": the interface is not running inside the desktop program"_s;
}

QCoro::Task<Reply> PreviewBridge::callCommand(QString name, Json)
{
    co_return Reply::failure(rejectionText(name));
}

QMetaObject::Connection PreviewBridge::listen(const QString &event, QObject *context, Listener listener)
{
    return connect(this, &PreviewBridge::localEvent, context,
        [event, listener = std::move(listener)](const QString &name, const Json &payload) {
            if (name == event)
                listener(payload);
        });
}

void PreviewBridge::emitAll(const QString &event, const Json &payload)
{
    Q_EMIT localEvent(event, payload);
}

void PreviewBridge::emitTo(const QString &label, const QString &event, const Json &payload)
{
    if (label == m_label)
        Q_EMIT localEvent(event, payload);
}

QCoro::Task<FetchResponse> PreviewBridge::shellFetch(FetchRequest request)
{
    co_return co_await m_http.fetch(std::move(request));
}

bool PreviewBridge::openExternal(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace vell
