// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/store/mergeanalysis.h"

#include "interface/learn/ruby.h"
#include "interface/lyrics/karaoke.h"
#include "interface/text/analysiskey.h"
#include "interface/text/codepoints.h"

#include <QHash>

#include <algorithm>

namespace vell {

using namespace Qt::StringLiterals;

double tokenWeight(const Token &token)
{
    if (token.k == u"s"_s)
        return 0;
    if (token.k == u"x"_s)
        return 0.2;
    return std::max(0.5, textWeight(token.r.isEmpty() ? token.t : token.r));
}

QList<TimedLine> mergeAnalysis(const QList<TimedLine> &lines, const Analysis &analysis)
{
    QHash<QString, const AnalysisLine *> byText;
    byText.reserve(analysis.lines.size());
    for (const AnalysisLine &line : analysis.lines)
        if (!byText.contains(line.text))
            byText.insert(line.text, &line); // the first of equal texts stands

    QList<TimedLine> out;
    out.reserve(lines.size());
    for (const TimedLine &line : lines) {
        out.append(line);
        const auto found = byText.constFind(normalizeLine(line.text));
        if (found == byText.cend())
            continue;
        const AnalysisLine &al = **found;
        TimedLine &merged = out.back();
        if (!al.tr.isEmpty())
            merged.tr = al.tr; // in place of the file's own translation
        merged.ro = al.ro;
        merged.spans = al.spans;
        if (al.tokens.isEmpty())
            continue;

        QList<double> weights;
        weights.reserve(al.tokens.size());
        double total = 0;
        for (const Token &token : al.tokens) {
            weights.append(tokenWeight(token));
            total += weights.back();
        }
        if (total <= 0)
            total = 1;
        const double duration = line.end - line.start;
        QList<TimedSeg> segs;
        segs.reserve(al.tokens.size());
        double before = 0;
        for (qsizetype i = 0; i < al.tokens.size(); ++i) {
            const Token &token = al.tokens[i];
            const double a = line.start + before / total * duration;
            before += weights[i];
            const double b = line.start + before / total * duration;
            segs.append(TimedSeg { token.t, a, b, TokenRef(token, int(i)) });
        }
        merged.segs = std::move(segs);
        merged.text = al.text;
    }
    return out;
}

bool isTokenSegment(const TimedSeg &seg)
{
    return seg.tok && seg.tok.ti() >= 0 && seg.tok->k != u"s"_s && seg.tok->k != u"x"_s;
}

QList<PlacedPart> segmentParts(const TimedSeg &seg)
{
    if (!isTokenSegment(seg))
        return {};
    const QList<RubyPart> parts = tokenRubyParts(seg.text, seg.tok->r, seg.tok->lm, seg.tok->lr);
    const double count = double(std::max<qsizetype>(1, codePointCount(seg.text)));
    QList<PlacedPart> out;
    out.reserve(parts.size());
    qsizetype before = 0;
    for (const RubyPart &part : parts) {
        const qsizetype n = codePointCount(part.text);
        out.append(PlacedPart { part.text, part.ruby, double(before) / count, double(n) / count });
        before += n;
    }
    return out;
}

} // namespace vell
