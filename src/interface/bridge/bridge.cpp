// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/bridge/bridge.h"

namespace vell {

using namespace Qt::StringLiterals;

bool Bridge::onMac()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

QString Bridge::automationSettingsUrl()
{
    return u"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"_s;
}

QCoro::Task<Reply> Bridge::loadRefreshToken()
{
    if (inShell())
        co_return co_await callCommand(u"session_load"_s);
    co_return Reply::success(m_memoryToken ? Json(toStd(*m_memoryToken)) : Json(nullptr));
}

QCoro::Task<Reply> Bridge::saveRefreshToken(QString token)
{
    if (inShell()) {
        Json args = Json::object();
        args["refreshToken"] = toStd(token);
        co_return co_await callCommand(u"session_save"_s, std::move(args));
    }
    m_memoryToken = token;
    co_return Reply::success();
}

QCoro::Task<Reply> Bridge::clearRefreshToken()
{
    if (inShell())
        co_return co_await callCommand(u"session_clear"_s);
    m_memoryToken.reset();
    co_return Reply::success();
}

QCoro::Task<UpdateCheck> Bridge::checkForUpdate()
{
    co_return UpdateCheck { std::nullopt, u"updates need the desktop program"_s };
}

QCoro::Task<std::optional<QString>> Bridge::runningVersion()
{
    co_return std::nullopt;
}

QCoro::Task<QString> Bridge::downloadAndInstall(UpdateOffer, UpdateListener)
{
    co_return u"updates need the desktop program"_s;
}

} // namespace vell
