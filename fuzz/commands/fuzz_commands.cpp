// SPDX-License-Identifier: GPL-3.0-or-later
// Command arguments as the command-line tool and the bridge hand them over: JSON with the
// command bounds, dispatched to handlers that decode each command's keys the way the real ones do.
#include "backend/commands/args.h"
#include "backend/commands/commandtable.h"
#include "require.h"

#include <QCoreApplication>

#include <cstdint>

using namespace vell;
using vell::backend::Args;
using vell::backend::CommandTable;

namespace {

CommandTable &table()
{
    static int argc = 1;
    static char name[] = "fuzz_commands";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static CommandTable t;
    static bool ready = false;
    if (ready)
        return t;
    ready = true;
    const auto flag = [](const char *command, const char *key) {
        t.addSync(QString::fromLatin1(command), [command, key](const Json &json) {
            Args a(QString::fromLatin1(command), json);
            a.boolean(key);
            return a.ok() ? Reply::success() : Reply::failure(a.error());
        });
    };
    flag("demo_set", "on");
    flag("overlay_set_visible", "visible");
    flag("overlay_set_locked", "locked");
    t.addSync(QStringLiteral("session_save"), [](const Json &json) {
        Args a(QStringLiteral("session_save"), json);
        a.string("refreshToken");
        return a.ok() ? Reply::success() : Reply::failure(a.error());
    });
    t.addSync(QStringLiteral("player_command"), [](const Json &json) {
        Args a(QStringLiteral("player_command"), json);
        a.oneOf("source", { QStringLiteral("music"), QStringLiteral("spotify"), QStringLiteral("demo") });
        a.oneOf("action",
            { QStringLiteral("playpause"), QStringLiteral("next"), QStringLiteral("previous"),
                QStringLiteral("seek") });
        a.optionalNumber("position");
        return a.ok() ? Reply::success() : Reply::failure(a.error());
    });
    t.addSync(QStringLiteral("tray_set_labels"), [](const Json &json) {
        Args a(QStringLiteral("tray_set_labels"), json);
        Args labels = a.object("labels");
        for (const char *field : { "show", "overlay", "lock", "quit" })
            labels.field(field);
        labels.optionalField("overlayTitle");
        return a.ok() ? Reply::success() : Reply::failure(a.error());
    });
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CommandTable &commands = table();
    const Json args = parseJson(std::string_view(reinterpret_cast<const char *>(data), size), jsonlimits::command);
    if (args.is_discarded())
        return 0;
    for (const QString &name : commands.names()) {
        const Reply reply = commands.dispatchBlocking(name, args);
        require(reply.ok || reply.error.startsWith(QStringLiteral("invalid args `")), "a decoding failure text");
        require(reply.ok || reply.error.contains(QStringLiteral("` for command `") + name + QStringLiteral("`: ")),
            "the failure names the command");
    }
    return 0;
}
