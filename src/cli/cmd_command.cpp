// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/backend.h"
#include "cli/cli.h"

using namespace Qt::StringLiterals;

// Runs one command of the backend's table without windows, as the interface would call it.
VELL_CLI_COMMAND("command", "command NAME [JSON-ARGS]")
{
    if (args.isEmpty() || args.size() > 2)
        return vell::cli::usage("command");
    vell::Json arguments = vell::Json::object();
    if (args.size() == 2) {
        arguments = vell::parseJson(args.at(1), vell::jsonlimits::command);
        // Valid JSON beyond the bounds is said so (checking validity builds no value).
        if (arguments.is_discarded() && vell::Json::accept(args.at(1).toStdString()))
            return vell::cli::fail(u"JSON-ARGS nests deeper than %1 levels, is larger than %2 bytes or has more than "
                                   u"%3 keys in one object"_s.arg(vell::jsonlimits::command.maxDepth)
                                       .arg(vell::jsonlimits::command.maxBytes)
                                       .arg(vell::jsonlimits::command.maxKeys),
                2);
        if (arguments.is_discarded() || !arguments.is_object())
            return vell::cli::fail(u"JSON-ARGS must be a JSON object: %1"_s.arg(args.at(1)), 2);
    }
    vell::backend::Backend backend(vell::Deployment::production());
    const vell::Reply reply = backend.commands().dispatchBlocking(args.first(), arguments);
    if (!reply.ok)
        return vell::cli::fail(reply.error);
    vell::cli::printJson(reply.value);
    return 0;
}
