// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/shellbridge/shellbridge.h"

#include "backend/shell/backend.h"
#include "backend/update/updater.h"

namespace vell {

ShellBridge::ShellBridge(backend::Backend *backend, QString label, QObject *parent)
    : Bridge(parent)
    , m_backend(backend)
    , m_label(std::move(label))
{ }

QCoro::Task<Reply> ShellBridge::callCommand(QString name, Json args)
{
    co_return co_await m_backend->commands().dispatch(std::move(name), std::move(args));
}

QMetaObject::Connection ShellBridge::listen(const QString &event, QObject *context, Listener listener)
{
    const QString label = m_label;
    return connect(&m_backend->events(), &backend::EventBus::delivered, context,
        [event, label, listener = std::move(listener)](
            const QString &target, const QString &name, const Json &payload) {
            if (name == event && (target.isEmpty() || target == label))
                listener(payload);
        });
}

void ShellBridge::emitAll(const QString &event, const Json &payload)
{
    m_backend->events().emitAll(event, payload);
}

void ShellBridge::emitTo(const QString &label, const QString &event, const Json &payload)
{
    m_backend->events().emitTo(label, event, payload);
}

QCoro::Task<FetchResponse> ShellBridge::shellFetch(FetchRequest request)
{
    co_return co_await m_backend->http().fetch(std::move(request));
}

bool ShellBridge::openExternal(const QUrl &url)
{
    return m_backend->openUrl(url);
}

QStringList ShellBridge::launchUrls() const
{
    return m_backend->launchUrls();
}

QCoro::Task<UpdateCheck> ShellBridge::checkForUpdate()
{
    co_return co_await m_backend->updater().check();
}

QCoro::Task<std::optional<QString>> ShellBridge::runningVersion()
{
    co_return m_backend->updater().currentVersion();
}

QCoro::Task<QString> ShellBridge::downloadAndInstall(UpdateOffer offer, UpdateListener onEvent)
{
    // The task is made outside the awaited expression: g++ 12 mishandles temporaries there.
    auto installing = m_backend->updater().downloadAndInstall(std::move(offer), std::move(onEvent));
    co_return co_await installing;
}

void ShellBridge::restart()
{
    m_backend->restart();
}

} // namespace vell
