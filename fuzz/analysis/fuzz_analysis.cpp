// SPDX-License-Identifier: GPL-3.0-or-later
// An analysis answer from the member service: no crash, no sanitizer report, what the reader keeps
// is within its bounds, and the lines it analyses merge and are described for the display, all
// within 100 ms a case.
//
// Input: byte 0 picks the mode. "{" (or anything else): the whole input is the answer's JSON.
// "R": the rest is a token's text, its reading, its dictionary form and that form's reading,
// separated by newlines, for the ruby parts alone.
#include "core/json.h"
#include "interface/learn/analysis.h"
#include "interface/learn/ruby.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"
#include "require.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

using namespace vell;

namespace {

constexpr auto caseLimit = std::chrono::milliseconds(100);

void checkParts(QStringView text, QStringView r, QStringView lm, QStringView lr)
{
    const QList<RubyPart> parts = tokenRubyParts(text, r, lm, lr);
    require(!parts.isEmpty(), "a token has parts");
    QString spelled;
    for (const RubyPart &part : parts)
        spelled += part.text;
    require(spelled == text, "the parts spell the token");
    require(toHiragana(r).size() == r.size(), "hiragana keeps the length");
}

void checkAnalysis(const Analysis &analysis)
{
    require(analysis.lines.size() <= Analysis::maxLines, "lines bounded");
    QList<TimedLine> timed;
    double at = 0;
    for (const AnalysisLine &line : analysis.lines) {
        require(line.text.size() <= Analysis::maxLineLength, "line bounded");
        require(line.tokens.size() <= line.text.size(), "tokens bounded by the text");
        require(line.spans.size() <= Analysis::maxSpansPerToken * line.tokens.size(), "spans bounded");
        int end = 0;
        for (const Token &token : line.tokens) {
            require(token.s >= end && token.s <= token.e && token.e <= line.text.size(), "tokens inside, in order");
            end = token.e;
            checkParts(token.t, token.r, token.lm, token.lr);
        }
        for (const Span &span : line.spans)
            require(span.a >= 0 && span.a <= span.b && span.b < line.tokens.size(), "spans over tokens");
        timed.append(TimedLine { at, at + 2, line.text, { TimedSeg { line.text, at, at + 2 } } });
        at += 3;
    }

    // Lines with the analysed texts (under whatever the normalised form is) take their analysis.
    const QList<TimedLine> merged = mergeAnalysis(timed, analysis);
    require(merged.size() == timed.size(), "one merged line a line");
    for (const TimedLine &line : merged) {
        double before = line.start;
        for (const TimedSeg &seg : line.segs) {
            require(std::isfinite(seg.a) && std::isfinite(seg.b), "finite times");
            require(seg.a >= before - 1e-9 && seg.b >= seg.a - 1e-9 && seg.b <= line.end + 1e-9, "segments in order");
            before = seg.b;
            for (const PlacedPart &part : segmentParts(seg))
                require(part.ps >= 0 && part.pl >= 0 && part.ps + part.pl <= 1 + 1e-9, "parts within the segment");
        }
        const Json shown = displayLineJson(line);
        require(shown["segs"].size() == size_t(line.segs.size()), "every segment described");
    }
    // What is written reads back the same.
    QString refusal;
    const std::optional<Analysis> again = Analysis::fromJson(parseJson(dumpJson(analysis.toJson())), &refusal);
    require(again && *again == analysis && refusal.isEmpty(), "round trip");
}

void oneCase(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (!input.empty() && input[0] == 'R') {
        const QStringList fields = QString::fromUtf8(input.substr(1)).split(QChar(u'\n'));
        checkParts(fields.value(0), fields.value(1), fields.value(2), fields.value(3));
        return;
    }
    const Json value = parseJson(input, jsonlimits::answer);
    if (value.is_discarded())
        return;
    QString refusal;
    const std::optional<Analysis> analysis = Analysis::fromJson(value, &refusal);
    require(!analysis || refusal.isEmpty(), "a record read is not refused");
    if (analysis)
        checkAnalysis(*analysis);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto start = std::chrono::steady_clock::now();
    oneCase(data, size);
    require(std::chrono::steady_clock::now() - start <= caseLimit, "a case within 100 ms");
    return 0;
}
