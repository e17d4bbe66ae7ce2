// SPDX-License-Identifier: GPL-3.0-or-later
// Languages, catalogs, formatting helpers and theme records.
#include "cli/cli.h"
#include "interface/i18n/catalog.h"
#include "interface/i18n/format.h"
#include "interface/i18n/languages.h"
#include "interface/settings/theme.h"

using namespace Qt::StringLiterals;

VELL_CLI_COMMAND("translate", "translate LANG KEY [NAME=VALUE …]")
{
    if (args.size() < 2)
        return vell::cli::usage("translate");
    if (args.size() == 2) {
        vell::cli::printLine(vell::i18n::translate(args[0], args[1]));
        return 0;
    }
    QVariantMap values;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(u'=');
        if (eq <= 0)
            return vell::cli::fail(u"not NAME=VALUE: %1"_s.arg(args[i]), 2);
        values.insert(args[i].left(eq), args[i].mid(eq + 1));
    }
    vell::cli::printLine(vell::i18n::translate(args[0], args[1], values));
    return 0;
}

VELL_CLI_COMMAND("format-list", "format-list LANG ITEM …")
{
    if (args.isEmpty())
        return vell::cli::usage("format-list");
    vell::cli::printLine(vell::i18n::formatList(args.mid(1), args[0]));
    return 0;
}

VELL_CLI_COMMAND("format-number", "format-number LANG NUMBER")
{
    if (args.size() != 2)
        return vell::cli::usage("format-number");
    bool ok = false;
    const double value = args[1].toDouble(&ok);
    if (!ok)
        return vell::cli::fail(u"not a number: %1"_s.arg(args[1]), 2);
    vell::cli::printLine(vell::i18n::formatNumber(value, args[0]));
    return 0;
}

VELL_CLI_COMMAND("language-name", "language-name CODE LANG")
{
    if (args.size() != 2)
        return vell::cli::usage("language-name");
    vell::cli::printLine(vell::i18n::languageName(args[0], args[1]));
    return 0;
}

VELL_CLI_COMMAND("detect-language", "detect-language TAG")
{
    if (args.size() != 1)
        return vell::cli::usage("detect-language");
    vell::Json result = vell::Json::object();
    result["uiLang"] = vell::toStd(vell::i18n::detectUiLanguage(args[0]));
    result["gloss"] = vell::toStd(vell::i18n::detectGlossLanguage(args[0]));
    vell::cli::printJson(result);
    return 0;
}

VELL_CLI_COMMAND("theme", "theme ID [BG TEXT SUNG]")
{
    if (args.size() != 1 && args.size() != 4)
        return vell::cli::usage("theme");
    const QString id = args[0];
    if (!vell::theme::ids().contains(id))
        return vell::cli::fail(u"unknown theme: %1 (one of %2)"_s.arg(id, vell::theme::ids().join(u", "_s)));
    vell::CustomColors colors;
    if (args.size() == 4) {
        if (id != u"custom")
            return vell::cli::fail(u"colours are only for the custom theme"_s, 2);
        for (qsizetype i = 1; i < 4; ++i) {
            if (!args[i].startsWith(u'#') || !vell::theme::parseHex(args[i]))
                return vell::cli::fail(u"not a colour (#rgb or #rrggbb): %1"_s.arg(args[i]), 2);
        }
        colors = { args[1], args[2], args[3] };
    }
    vell::cli::printJson(vell::resolveTheme(id, colors).toJson());
    return 0;
}
