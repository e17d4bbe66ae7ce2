// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/karaoke.h"

#include "interface/learn/codepoints.h"
#include "interface/learn/scriptclass.h"

#include <QVarLengthArray>

#include <algorithm>

namespace vell {

using namespace karaoke;

namespace {

inline void appendCodePoint(QString &s, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(char16_t(c)));
    }
}

inline bool isKeptLetter(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFF);
}

inline bool isVowel(char32_t c)
{
    return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'y' || (c >= 0xE0 && c <= 0xFF);
}

double cjkWeight(char32_t c)
{
    if (isSmallKana(c))
        return 0.5;
    if (isHan(c))
        return 1.5;
    return 1;
}

// A line's hard end: just before the next line, or a fixed length after the last one.
double hardEnd(const QList<LrcLine> &lines, qsizetype i, qsizetype next)
{
    return next < lines.size() ? lines[next].t - gapBeforeNext : lines[i].t + lastLineLength;
}

TimedLine wordTimedLine(const LrcLine &line, double s)
{
    TimedLine out { line.t, line.t, line.text, {} };
    const QList<LrcWord> &words = *line.words;
    out.segs.reserve(words.size());
    for (qsizetype k = 0; k < words.size(); ++k) {
        const LrcWord &w = words[k];
        double nominal;
        if (k + 1 < words.size())
            nominal = words[k + 1].t;
        else if (line.wordsEnd)
            nominal = *line.wordsEnd;
        else
            nominal = w.t + std::max(minWordLength, runWeight(w.text) * secondsPerWeight);
        out.segs.append({ w.text, w.t, std::max(w.t, std::min(nominal, s)) });
    }
    out.end = out.segs.last().b;
    return out;
}

TimedLine plainTimedLine(const LrcLine &line, double s)
{
    QList<DisplayUnit> units = displayUnits(line.text);
    double total = 0;
    for (const DisplayUnit &u : std::as_const(units))
        total += u.weight;
    if (total == 0) {
        for (DisplayUnit &u : units)
            u.weight = 1;
        total = double(units.size());
    }
    const double start = line.t;
    const double d = std::max(start + tail, std::min(s, start + total * secondsPerWeight + tail));
    const double duration = d - start;
    TimedLine out { start, d, line.text, {} };
    out.segs.reserve(units.size());
    double before = 0;
    for (qsizetype k = 0; k < units.size(); ++k) {
        const double a = start + duration * before / total;
        before += units[k].weight;
        const double b = k + 1 == units.size() ? d : start + duration * before / total;
        out.segs.append({ std::move(units[k].text), a, std::max(a, b) });
    }
    return out;
}

} // namespace

bool isCjkChar(char32_t c) noexcept
{
    if (c < 0x1100)
        return false; // below the first Hangul jamo: no CJK script
    return isKana(c) || isHan(c) || isHangul(c);
}

bool isWordChar(char32_t c) noexcept
{
    return c == u'\'' || c == 0x2019 || QChar::isLetterOrNumber(c);
}

bool isSmallKana(char32_t c) noexcept
{
    static constexpr char16_t small[] = u"ぁぃぅぇぉゃゅょゎっァィゥェォャュョヮッ";
    for (char16_t k : small)
        if (k != 0 && k == c)
            return true;
    return false;
}

int runWeight(QStringView run)
{
    QVarLengthArray<char32_t, 64> kept;
    qsizetype codePoints = 0;
    forEachCodePoint(run, [&](char32_t c) {
        ++codePoints;
        const char32_t lower = QChar::toLower(c);
        if (isKeptLetter(lower))
            kept.append(lower);
    });
    if (kept.isEmpty())
        return int(std::max<qsizetype>(1, (codePoints + 1) / 2));

    int groups = 0;
    bool inVowels = false;
    for (char32_t c : kept) {
        const bool vowel = isVowel(c);
        if (vowel && !inVowels)
            ++groups;
        inVowels = vowel;
    }
    const qsizetype n = kept.size();
    if (n > 2 && kept[n - 1] == u'e' && kept[n - 2] != u'l') {
        const char32_t before = kept[n - 2];
        const bool vowelE
            = before == u'a' || before == u'e' || before == u'i' || before == u'o' || before == u'u' || before == u'y';
        if (!vowelE)
            --groups; // silent final e
    }
    return std::max(1, groups);
}

QList<DisplayUnit> displayUnits(QStringView text)
{
    QList<DisplayUnit> units;
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    const QChar *runStart = nullptr; // inside a run of non-CJK word characters
    qsizetype runLength = 0; // its UTF-16 length inside the last unit's text
    auto closeRun = [&] {
        if (runStart) {
            units.last().weight = runWeight(QStringView(units.last().text).first(runLength));
            runStart = nullptr;
        }
    };
    while (p != end) {
        const QChar *const at = p;
        const char32_t c = nextCodePoint(p, end);
        if (isCjkChar(c)) {
            closeRun();
            DisplayUnit unit { QString(), cjkWeight(c) };
            appendCodePoint(unit.text, c);
            units.append(std::move(unit));
        } else if (isWordChar(c)) {
            if (!runStart) {
                runStart = at;
                runLength = 0;
                units.append({ QString(), 0 });
            }
            units.last().text.append(at, p - at);
            runLength += p - at;
        } else {
            closeRun();
            if (units.isEmpty())
                units.append({ QString(), 0 });
            units.last().text.append(at, p - at);
        }
    }
    closeRun();
    return units;
}

double textWeight(QStringView text)
{
    double total = 0;
    for (const DisplayUnit &u : displayUnits(text))
        total += u.weight;
    return total;
}

QList<TimedLine> buildTimedLines(const QList<LrcLine> &lines)
{
    QList<TimedLine> out;
    out.reserve(lines.size());
    const bool sorted
        = std::is_sorted(lines.cbegin(), lines.cend(), [](const LrcLine &a, const LrcLine &b) { return a.t < b.t; });
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LrcLine &line = lines[i];
        // The next line: first later entry, blank lines included, more than the tolerance later.
        // Sorted input lets the search resume where it stopped for the previous line.
        next = sorted ? std::max(next, i + 1) : i + 1;
        while (next < lines.size() && !(lines[next].t > line.t + sameTimeTolerance))
            ++next;
        if (QStringView(line.text).trimmed().isEmpty())
            continue;
        const double s = hardEnd(lines, i, next);
        out.append(line.words && !line.words->isEmpty() ? wordTimedLine(line, s) : plainTimedLine(line, s));
    }
    return out;
}

} // namespace vell
