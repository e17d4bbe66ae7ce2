// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/session/sessioncommands.h"

#include "backend/commands/args.h"
#include "backend/commands/commandtable.h"
#include "backend/session/sessionkeychain.h"

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

// Coroutines take their inputs by value: the handler lambdas that call them may be gone before
// the store answers.
QCoro::Task<Reply> sessionLoad(const SessionKeychain *keychain)
{
    co_return co_await keychain->load();
}

QCoro::Task<Reply> sessionSave(const SessionKeychain *keychain, Json json)
{
    Args args(u"session_save"_s, json);
    const auto token = args.string("refreshToken");
    if (!args.ok())
        co_return Reply::failure(args.error());
    co_return co_await keychain->save(*token);
}

QCoro::Task<Reply> sessionClear(const SessionKeychain *keychain)
{
    co_return co_await keychain->clear();
}

} // namespace

void registerSessionCommands(CommandTable &table, const SessionKeychain &keychain, DeviceNameSource source)
{
    const SessionKeychain *k = &keychain;
    table.addAsync(u"session_load"_s, [k](Json) { return sessionLoad(k); });
    table.addAsync(u"session_save"_s, [k](Json json) { return sessionSave(k, std::move(json)); });
    table.addAsync(u"session_clear"_s, [k](Json) { return sessionClear(k); });
    table.addSync(u"device_info"_s, [source](const Json &) { return Reply::success(readDeviceInfo(source).toJson()); });
}

} // namespace vell::backend
