// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/bridge/bridge.h"

namespace vell::backend {
class Backend;
}

namespace vell {

// A window's bridge to the backend of this process.
class ShellBridge : public Bridge
{
    Q_OBJECT
public:
    ShellBridge(backend::Backend *backend, QString label, QObject *parent = nullptr);

    bool inShell() const override { return true; }
    QString windowLabel() const override { return m_label; }
    QCoro::Task<Reply> callCommand(QString name, Json args = Json::object()) override;
    QMetaObject::Connection listen(const QString &event, QObject *context, Listener listener) override;
    void emitAll(const QString &event, const Json &payload) override;
    void emitTo(const QString &label, const QString &event, const Json &payload) override;
    QCoro::Task<FetchResponse> shellFetch(FetchRequest request) override;
    bool openExternal(const QUrl &url) override;
    QStringList launchUrls() const override;
    QCoro::Task<UpdateCheck> checkForUpdate() override;
    QCoro::Task<std::optional<QString>> runningVersion() override;
    QCoro::Task<QString> downloadAndInstall(UpdateOffer offer, UpdateListener onEvent) override;
    void restart() override;

private:
    backend::Backend *m_backend;
    QString m_label;
};

} // namespace vell
