// SPDX-License-Identifier: GPL-3.0-or-later
// Lyrics diagnostics: the parsed and timed form of an LRC text, the language guess, the analysis key.
#include "cli/cli.h"

#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/lyrics/preparedlyrics.h"
#include "interface/text/analysiskey.h"
#include "interface/text/languageguess.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace Qt::StringLiterals;
using namespace vell;

// Reads FILE or standard input and decodes it as the import does; on failure prints why and
// returns nullopt.
std::optional<QString> readText(const QString &fileOrDash, int *code)
{
    QString error;
    const std::optional<QByteArray> bytes = cli::readInput(fileOrDash, &error);
    if (!bytes) {
        *code = cli::fail(error);
        return std::nullopt;
    }
    const QString name = fileOrDash.isEmpty() || fileOrDash == u"-" ? u"standard input"_s : fileOrDash;
    std::optional<DecodedLrc> decoded = decodeLrcBytes(*bytes);
    if (!decoded) {
        *code = cli::fail(u"%1: the text encoding could not be recognised"_s.arg(name));
        return std::nullopt;
    }
    if (bytes->size() > lrcImportLimit)
        cli::fail(u"note: %1 is larger than %2 bytes; the import would refuse it"_s.arg(name).arg(lrcImportLimit));
    return std::move(decoded->text);
}

// Writes the JSON of a large result piece by piece, so that memory follows the lyrics rather than
// a document tree of the whole output.
class JsonStream
{
public:
    ~JsonStream() { flush(); }
    void raw(std::string_view text)
    {
        m_buffer.append(text);
        if (m_buffer.size() >= 1 << 16)
            flush();
    }
    void value(const Json &json) { raw(dumpJson(json)); }
    template<typename List, typename ToJson> void array(const List &list, ToJson toJson)
    {
        raw("[");
        bool first = true;
        for (const auto &item : list) {
            if (!first)
                raw(",");
            first = false;
            value(toJson(item));
        }
        raw("]");
    }
    void flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        std::fflush(stdout);
        m_buffer.clear();
    }

private:
    std::string m_buffer;
};

} // namespace

// LRC text gives its parsed lines and timed lines; any other text is read as plain lyrics. Prints
// {"meta", "lines", "timed", "plain", "detected"}.
VELL_CLI_COMMAND("lrc", "lrc [FILE|-]")
{
    if (args.size() > 1)
        return cli::usage("lrc");
    int code = 0;
    std::optional<QString> text = readText(args.value(0), &code);
    if (!text)
        return code;
    const bool synced = looksLikeLrc(*text);
    JsonStream out;
    {
        // The parse goes before the timed lines are made: one of them in memory at a time.
        const ParsedLrc parsed = parseLrc(*text);
        out.raw("{\"meta\":");
        out.value(parsed.metaJson());
        out.raw(",\"lines\":");
        out.array(parsed.lines, [](const LrcLine &line) { return line.toJson(); });
    }
    const PreparedLyrics prepared
        = prepareLyrics(synced ? LyricsDoc::synced(*text, u"import"_s) : LyricsDoc::plain(*text, 0));
    text.reset();
    out.raw(",\"timed\":");
    if (prepared.timed)
        out.array(*prepared.timed, [](const TimedLine &line) { return line.toJson(); });
    else
        out.raw("null");
    out.raw(",\"plain\":");
    if (prepared.plain)
        out.array(*prepared.plain, [](const QString &line) { return Json(toStd(line)); });
    else
        out.raw("null");
    out.raw(",\"detected\":");
    out.value(Json(toStd(prepared.detected)));
    out.raw("}\n");
    return 0;
}

// The language the program would take for the text: for LRC text the guess over its sung lines,
// else the guess over the whole text.
VELL_CLI_COMMAND("guess-lang", "guess-lang [FILE|-]")
{
    if (args.size() > 1)
        return cli::usage("guess-lang");
    int code = 0;
    const std::optional<QString> text = readText(args.value(0), &code);
    if (!text)
        return code;
    if (looksLikeLrc(*text))
        cli::printLine(prepareLyrics(LyricsDoc::synced(*text, u"import"_s)).detected);
    else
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
