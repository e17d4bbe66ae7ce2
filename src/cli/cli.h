// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Diagnostics over the same libraries as the program. Exit codes: 0 success, 1 a failure of the
// work itself (message on stderr), 2 a usage error.
namespace vell::cli {

using Handler = int (*)(const QStringList &args);

struct Registrar {
    Registrar(const char *name, const char *usage, Handler handler);
};

// Prints "usage: mabble-vell-cli <usage>" to stderr and returns 2.
int usage(const char *name);
// Prints `message` to stderr and returns `code`.
int fail(const QString &message, int code = 1);

void printLine(const QString &text);
void printJson(const Json &value);

// Reads FILE, or standard input for "-" or no argument. On failure returns nullopt and sets `error`.
std::optional<QByteArray> readInput(const QString &fileOrDash, QString *error);
// Decodes UTF-8 strictly; on invalid input returns nullopt.
std::optional<QString> strictUtf8(const QByteArray &bytes);

} // namespace vell::cli

#define VELL_CLI_CAT2(a, b) a##b
#define VELL_CLI_CAT(a, b) VELL_CLI_CAT2(a, b)
// VELL_CLI_COMMAND("lrc", "lrc [FILE|-]") { ... return 0; }  — `args` holds the words after the name.
#define VELL_CLI_COMMAND(name, usageText)                                                                              \
    static int VELL_CLI_CAT(vellCliCommand_, __LINE__)(const QStringList &args);                                       \
    static const ::vell::cli::Registrar VELL_CLI_CAT(vellCliRegistrar_, __LINE__)(                                     \
        name, usageText, &VELL_CLI_CAT(vellCliCommand_, __LINE__));                                                    \
    static int VELL_CLI_CAT(vellCliCommand_, __LINE__)([[maybe_unused]] const QStringList &args)
