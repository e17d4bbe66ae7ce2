// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: no crash, no sanitizer report, and the invariants the displays rely on hold.
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/text/analysiskey.h"
#include "interface/text/languageguess.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vell;

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void check(const QString &text)
{
    const ParsedLrc parsed = parseLrc(text);
    require(looksLikeLrc(text) == !parsed.lines.isEmpty(), "looksLikeLrc agrees with the parse");
    for (qsizetype i = 0; i < parsed.lines.size(); ++i) {
        require(std::isfinite(parsed.lines[i].t), "finite line time");
        require(i == 0 || parsed.lines[i - 1].t <= parsed.lines[i].t, "lines sorted");
        require(parsed.lines[i].text == parsed.lines[i].text.trimmed(), "line text trimmed");
    }

    const QList<TimedLine> timed = buildTimedLines(parsed.lines);
    QStringList texts;
    for (qsizetype i = 0; i < timed.size(); ++i) {
        const TimedLine &line = timed[i];
        // Lines at one time are one timed line (the later ones its translation).
        require(i == 0 || timed[i - 1].start < line.start, "timed lines sorted, one per time");
        require(!line.segs.isEmpty(), "at least one segment");
        require(line.end == line.segs.last().b, "end is the last segment's end");
        QString joined;
        for (const TimedSeg &seg : line.segs) {
            require(std::isfinite(seg.a) && std::isfinite(seg.b), "finite segment times");
            require(seg.b >= seg.a, "b >= a");
            const double mid = seg.a + (seg.b - seg.a) / 2;
            const double p = segmentProgress(seg, mid);
            require(p >= 0 && p <= 1, "progress within 0..1");
            joined += seg.text;
        }
        require(!joined.isEmpty(), "segments carry text");
        texts << line.text;
    }

    // Binary search against a scan, at every start and just before it.
    for (const TimedLine &line : timed) {
        for (double t : { line.start - karaoke::currentLineLead, line.start - 0.2, line.end }) {
            qsizetype expected = -1;
            for (qsizetype i = 0; i < timed.size(); ++i)
                if (timed[i].start - karaoke::currentLineLead <= t)
                    expected = i;
            require(currentLineIndex(timed, t) == expected, "current line by binary search");
        }
    }

    const QString lang = guessLanguage(texts.join(QChar(u'\n')));
    require(!lang.isEmpty(), "a language");
    guessLanguage(text);

    const QStringList analysed = prepareAnalysisLines(timed);
    require(analysed.size() <= 150, "at most 150 lines");
    for (const QString &line : analysed)
        require(!line.isEmpty() && line.size() <= 200 && line == normalizeLine(line),
            "analysis line normalised once and for all");
    require(analysisKey(lang, lang, analysed).size() == 64, "64 hex digits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes as UTF-8, invalid sequences replaced, as files and replies are read.
    check(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The same bytes as UTF-16, which reaches lone surrogates.
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, (size / 2) * 2);
    check(utf16);
    // The same bytes through the file decoder of the import.
    if (const std::optional<DecodedLrc> decoded = decodeLrcBytes(QByteArrayView(data, qsizetype(size))))
        check(decoded->text);
    return 0;
}
