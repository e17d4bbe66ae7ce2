// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/playerplatform.h"
#include "backend/now_playing/playerservice.h"
#include "cli/cli.h"

using namespace vell;
using namespace vell::backend;

VELL_CLI_COMMAND("now-playing", "now-playing")
{
    if (!args.isEmpty())
        return cli::usage("now-playing");
    PlayerService service(makePlatformPlayers());
    cli::printJson(service.probeAllPlayers().toJson());
    return 0;
}
