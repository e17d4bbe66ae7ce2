// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/bridge/previewbridge.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace vell::test {

// "Inside the desktop program" with real HTTP to the fakes: the session commands keep the
// token in a pretend credential store, device_info answers, links opened are recorded.
class AccountBridge : public PreviewBridge
{
    Q_OBJECT
public:
    explicit AccountBridge(const Deployment &deployment, QString label = QStringLiteral("main"))
        : PreviewBridge(deployment, std::move(label))
    { }

    bool inShell() const override { return true; }

    QCoro::Task<Reply> callCommand(QString name, Json args = Json::object()) override
    {
        commands << name;
        if (name == u"session_load")
            co_return Reply::success(keychain ? Json(toStd(*keychain)) : Json(nullptr));
        if (name == u"session_save") {
            if (failSave)
                co_return Reply::failure(saveError);
            keychain = fromStd(args.value("refreshToken", ""));
            co_return Reply::success();
        }
        if (name == u"session_clear") {
            keychain.reset();
            co_return Reply::success();
        }
        if (name == u"device_info") {
            Json info = Json::object();
            info["name"] = "Test Desk";
            info["platform"] = "macos";
            co_return Reply::success(info);
        }
        co_return co_await PreviewBridge::callCommand(name, args);
    }

    bool openExternal(const QUrl &url) override
    {
        opened << url;
        return !browserMissing;
    }

    QCoro::Task<FetchResponse> shellFetch(FetchRequest request) override
    {
        if (offline) {
            FetchResponse refused;
            refused.networkError = QStringLiteral("Connection refused");
            co_return refused;
        }
        co_return co_await PreviewBridge::shellFetch(std::move(request));
    }

    bool offline = false; // every request fails without a reply

    std::optional<QString> keychain;
    bool failSave = false;
    QString saveError = QStringLiteral("The keyring is locked");
    bool browserMissing = false; // openExternal fails, as on a desktop without a browser
    QStringList commands;
    QList<QUrl> opened;
};

} // namespace vell::test
