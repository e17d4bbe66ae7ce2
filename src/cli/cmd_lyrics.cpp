// SPDX-License-Identifier: GPL-3.0-or-later
// Lyrics diagnostics: the parsed and timed form of an LRC text, the language guess, the analysis key.
#include "cli/cli.h"

#include "interface/learn/analysiskey.h"
#include "interface/learn/languageguess.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/preparedlyrics.h"

namespace {

using namespace Qt::StringLiterals;
using namespace vell;

// Reads FILE or standard input as strict UTF-8; on failure prints why and returns nullopt.
std::optional<QString> readText(const QString &fileOrDash, int *code)
{
    QString error;
    const std::optional<QByteArray> bytes = cli::readInput(fileOrDash, &error);
    if (!bytes) {
        *code = cli::fail(error);
        return std::nullopt;
    }
    std::optional<QString> text = cli::strictUtf8(*bytes);
    if (!text) {
        const QString name = fileOrDash.isEmpty() || fileOrDash == u"-" ? u"standard input"_s : fileOrDash;
        *code = cli::fail(u"%1 is not valid UTF-8"_s.arg(name));
        return std::nullopt;
    }
    return text;
}

} // namespace

// LRC text gives its parsed lines and timed lines; any other text is read as plain lyrics.
VELL_CLI_COMMAND("lrc", "lrc [FILE|-]")
{
    if (args.size() > 1)
        return cli::usage("lrc");
    int code = 0;
    const std::optional<QString> text = readText(args.value(0), &code);
    if (!text)
        return code;
    const bool synced = looksLikeLrc(*text);
    const ParsedLrc parsed = parseLrc(*text);
    const PreparedLyrics prepared
        = prepareLyrics(synced ? LyricsDoc::synced(*text, u"import"_s) : LyricsDoc::plain(*text, 0));
    Json out = Json::object();
    out["meta"] = parsed.metaJson();
    Json lines = Json::array();
    for (const LrcLine &line : parsed.lines)
        lines.push_back(line.toJson());
    out["lines"] = std::move(lines);
    const Json rest = prepared.toJson();
    out["timed"] = rest["timed"];
    out["plain"] = rest["plain"];
    out["detected"] = rest["detected"];
    cli::printJson(out);
    return 0;
}

VELL_CLI_COMMAND("guess-lang", "guess-lang [FILE|-]")
{
    if (args.size() > 1)
        return cli::usage("guess-lang");
    int code = 0;
    const std::optional<QString> text = readText(args.value(0), &code);
    if (!text)
        return code;
    cli::printLine(guessLanguage(*text));
    return 0;
}

VELL_CLI_COMMAND("analysis-key", "analysis-key LANG GLOSS [FILE|-]")
{
    if (args.size() < 2 || args.size() > 3 || args[0].isEmpty() || args[1].isEmpty())
        return cli::usage("analysis-key");
    int code = 0;
    const std::optional<QString> text = readText(args.value(2), &code);
    if (!text)
        return code;
    const QStringList lines = prepareAnalysisLines(buildTimedLines(parseLrc(*text).lines));
    Json out = Json::object();
    Json list = Json::array();
    for (const QString &line : lines)
        list.push_back(toStd(line));
    out["lines"] = std::move(list);
    out["key"] = toStd(analysisKey(args[0], args[1], lines));
    cli::printJson(out);
    return 0;
}
