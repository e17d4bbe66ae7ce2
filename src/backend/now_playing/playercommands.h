// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vell::backend {

class CommandTable;
class PlayerService;

// `now_playing` and `player_command` (asynchronous, on the table's workers) and `demo_set`
// (synchronous). `service` must outlive the table's work.
void registerPlayerCommands(CommandTable &table, PlayerService &service);

} // namespace vell::backend
