// SPDX-License-Identifier: GPL-3.0-or-later
// Lyrics diagnostics: the parsed and timed form of an LRC text, the language guess, the analysis key.
#include "cli/cli.h"

#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/lyrics/ownlyrics.h"
#include "interface/lyrics/preparedlyrics.h"
#include "interface/text/analysiskey.h"
#include "interface/text/languageguess.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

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

// Prints {"meta", "lines", "timed", "plain", "detected"} for a lyrics text: parsed and timed when
// synced, split into lines when plain.
void printLyrics(QString text, bool synced)
{
    JsonStream out;
    {
        // The parse goes before the timed lines are made: one of them in memory at a time.
        const ParsedLrc parsed = parseLrc(text);
        out.raw("{\"meta\":");
        out.value(parsed.metaJson());
        out.raw(",\"lines\":");
        out.array(parsed.lines, [](const LrcLine &line) { return line.toJson(); });
    }
    const PreparedLyrics prepared
        = prepareLyrics(synced ? LyricsDoc::synced(text, u"import"_s) : LyricsDoc::plain(text, 0));
    text.clear();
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
}

} // namespace

// LRC text gives its parsed lines and timed lines; any other text is read as plain lyrics.
VELL_CLI_COMMAND("lrc", "lrc [FILE|-]")
{
    if (args.size() > 1)
        return cli::usage("lrc");
    int code = 0;
    std::optional<QString> text = readText(args.value(0), &code);
    if (!text)
        return code;
    const bool synced = looksLikeLrc(*text);
    printLyrics(std::move(*text), synced);
    return 0;
}

// The lyrics the program finds for a song file of the user's before any lookup: a first line
// "SOURCE PATH" (beside, folder or tag; synced or plain), then the lyrics as `lrc` prints them.
// "none" and exit code 1 when there are none.
VELL_CLI_COMMAND("local-lyrics", "local-lyrics FILE [--artist ARTIST] [--title TITLE]")
{
    if (args.isEmpty() || args[0].isEmpty() || args[0].startsWith(u"--"_s))
        return cli::usage("local-lyrics");
    OwnLyricsQuery query;
    query.url = QUrl::fromLocalFile(QFileInfo(args[0]).absoluteFilePath()).toString(QUrl::FullyEncoded);
    query.home = QDir::homePath();
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return cli::usage("local-lyrics");
        if (args[i] == u"--artist")
            query.artist = args[i + 1];
        else if (args[i] == u"--title")
            query.title = args[i + 1];
        else
            return cli::usage("local-lyrics");
    }
    if (!QFileInfo(args[0]).isFile())
        return cli::fail(u"%1: no such file"_s.arg(args[0]));
    const std::optional<OwnLyrics> found = readOwnLyrics(query);
    if (!found) {
        cli::printLine(u"none"_s);
        return 1;
    }
    const bool synced = found->doc.kind == LyricsDoc::Kind::Synced;
    cli::printLine(u"%1 %2 %3"_s.arg(found->from, synced ? u"synced"_s : u"plain"_s, found->path));
    printLyrics(found->doc.body, synced);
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
