// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/playercommands.h"

#include "backend/commands/args.h"
#include "backend/commands/commandtable.h"
#include "backend/now_playing/playerservice.h"

#include <exception>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

// A failure of the work itself (not of a player) becomes the command's error text.
std::function<Reply()> guarded(std::function<Reply()> work)
{
    return [work = std::move(work)]() -> Reply {
        try {
            return work();
        } catch (const std::exception &e) {
            return Reply::failure(QString::fromUtf8(e.what()));
        } catch (...) {
            return Reply::failure(u"worker failed"_s);
        }
    };
}

} // namespace

void registerPlayerCommands(CommandTable &table, PlayerService &service)
{
    CommandTable *pool = &table;
    PlayerService *players = &service;

    table.addAsync(u"now_playing"_s, [pool, players](Json) -> QCoro::Task<Reply> {
        std::function<Reply()> work
            = guarded([players] { return Reply::success(players->probeAllPlayers().toJson()); });
        co_return co_await pool->runOnWorker(std::move(work));
    });

    table.addAsync(u"player_command"_s, [pool, players](Json args) -> QCoro::Task<Reply> {
        Args a(u"player_command"_s, args);
        const auto source = a.oneOf("source", playerSourceNames());
        const auto action = a.oneOf("action", playerActionNames());
        const auto position = a.optionalNumber("position");
        if (!a.ok())
            co_return Reply::failure(a.error());
        const PlayerSource s = *playerSourceFromString(*source);
        const PlayerAction act = *playerActionFromString(*action);
        std::function<Reply()> work
            = guarded([players, s, act, position] { return players->playerCommand(s, act, position); });
        co_return co_await pool->runOnWorker(std::move(work));
    });

    table.addSync(u"demo_set"_s, [players](const Json &args) -> Reply {
        Args a(u"demo_set"_s, args);
        const auto on = a.boolean("on");
        if (!a.ok())
            return Reply::failure(a.error());
        players->demoSet(*on);
        return Reply::success();
    });
}

} // namespace vell::backend
