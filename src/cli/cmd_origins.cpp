// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"
#include "core/deployment.h"

// The origins that this build's HTTP client may reach, one a line.
VELL_CLI_COMMAND("origins", "origins")
{
    if (!args.isEmpty())
        return vell::cli::usage("origins");
    for (const QUrl &origin : vell::Deployment::production().httpOrigins())
        vell::cli::printLine(origin.toString());
    return 0;
}
