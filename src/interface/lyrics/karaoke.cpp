// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/karaoke.h"

#include "interface/lyrics/textpool.h"

#include "interface/learn/codepoints.h"
#include "interface/learn/scriptclass.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace vell {

using namespace karaoke;

namespace {

inline bool wordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'\'';
    return c == 0x2019 || QChar::isLetterOrNumber(c);
}

inline bool isKeptLetter(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFF);
}

inline bool isVowel(char32_t c)
{
    return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'y' || (c >= 0xE0 && c <= 0xFF);
}

// The syllable estimate, fed one code point at a time. Only a-z and U+00E0..U+00FF are kept;
// vowel groups are counted over the kept letters alone.
// Classes of the ASCII characters, for the fast path of the scan.
enum AsciiClass : unsigned char { AsciiWord = 1, AsciiLetter = 2, AsciiVowel = 4 };

constexpr std::array<unsigned char, 128> asciiClasses = [] {
    std::array<unsigned char, 128> t {};
    for (int c = 0; c < 128; ++c) {
        const int lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        if (lower >= 'a' && lower <= 'z') {
            t[size_t(c)] = AsciiWord | AsciiLetter;
            if (lower == 'a' || lower == 'e' || lower == 'i' || lower == 'o' || lower == 'u' || lower == 'y')
                t[size_t(c)] |= AsciiVowel;
        } else if ((c >= '0' && c <= '9') || c == '\'') {
            t[size_t(c)] = AsciiWord;
        }
    }
    return t;
}();

class RunWeigher
{
public:
    // One ASCII word character with its class.
    void addAscii(char16_t c, unsigned char cls)
    {
        ++m_codePoints;
        if (!(cls & AsciiLetter))
            return;
        ++m_kept;
        m_beforeLast = m_last;
        m_last = char32_t(c | 0x20);
        const bool vowel = cls & AsciiVowel;
        m_groups += vowel && !m_inVowels;
        m_inVowels = vowel;
    }

    void add(char32_t c)
    {
        ++m_codePoints;
        const char32_t lower = c < 0x80 ? ((c >= u'A' && c <= u'Z') ? c + 32 : c) : QChar::toLower(c);
        if (!isKeptLetter(lower))
            return;
        ++m_kept;
        m_beforeLast = m_last;
        m_last = lower;
        const bool vowel = isVowel(lower);
        if (vowel && !m_inVowels)
            ++m_groups;
        m_inVowels = vowel;
    }

    int weight() const
    {
        if (m_kept == 0)
            return int(std::max<qsizetype>(1, (m_codePoints + 1) / 2));
        int groups = m_groups;
        if (m_kept > 2 && m_last == u'e' && m_beforeLast != u'l') {
            const char32_t b = m_beforeLast;
            if (!(b == u'a' || b == u'e' || b == u'i' || b == u'o' || b == u'u' || b == u'y'))
                --groups; // silent final e
        }
        return std::max(1, groups);
    }

private:
    qsizetype m_codePoints = 0;
    qsizetype m_kept = 0;
    int m_groups = 0;
    bool m_inVowels = false;
    char32_t m_last = 0;
    char32_t m_beforeLast = 0;
};

// The weight of a CJK character, or a negative value for any other character: one script lookup.
inline double cjkWeight(char32_t c)
{
    if (c < 0x1100)
        return -1; // below the first Hangul jamo there is no CJK script
    if (c == prolongedSoundMark)
        return 1;
    // The blocks that lyrics use most, wholly of one script, answered without a table lookup.
    if (c >= 0x4E00 && c <= 0x9FA5)
        return 1.5; // Han
    if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA))
        return isSmallKana(c) ? 0.5 : 1; // Hiragana, Katakana
    if (c >= 0xAC00 && c <= 0xD7A3)
        return 1; // Hangul syllables
    switch (QChar::script(c)) {
    case QChar::Script_Han:
        return 1.5;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return isSmallKana(c) ? 0.5 : 1;
    case QChar::Script_Hangul:
        return 1;
    default:
        return -1;
    }
}

// A display unit as a range of UTF-16 code units of its text.
struct UnitSpan {
    qsizetype begin;
    qsizetype end;
    double weight;
};

using UnitSpans = QVarLengthArray<UnitSpan, 48>;

UnitSpans unitSpans(QStringView text)
{
    UnitSpans spans;
    const QChar *const base = text.data();
    const QChar *p = base;
    const QChar *const end = p + text.size();
    bool inRun = false; // inside a run of non-CJK word characters
    RunWeigher run;
    auto closeRun = [&] {
        if (inRun) {
            spans.last().weight = run.weight();
            inRun = false;
        }
    };
    while (p != end) {
        const qsizetype at = p - base;
        if (const char16_t u = p->unicode(); u < 0x80) {
            // ASCII, most of every Latin line: a run of word characters in one tight loop.
            unsigned char cls = asciiClasses[u];
            if (cls & AsciiWord) {
                if (!inRun) {
                    inRun = true;
                    run = RunWeigher();
                    spans.append({ at, at, 0 });
                }
                do {
                    run.addAscii(p->unicode(), cls);
                    ++p;
                } while (p != end && p->unicode() < 0x80 && ((cls = asciiClasses[p->unicode()]) & AsciiWord));
            } else {
                closeRun();
                if (spans.isEmpty())
                    spans.append({ at, at, 0 });
                ++p;
            }
            spans.last().end = p - base;
            continue;
        }
        const char32_t c = nextCodePoint(p, end);
        const qsizetype after = p - base;
        if (const double w = cjkWeight(c); w >= 0) {
            closeRun();
            spans.append({ at, after, w });
        } else if (wordChar(c)) {
            if (!inRun) {
                inRun = true;
                run = RunWeigher();
                spans.append({ at, after, 0 });
            }
            run.add(c);
            spans.last().end = after;
        } else {
            // Blanks and punctuation ride on the unit before them.
            closeRun();
            if (spans.isEmpty())
                spans.append({ at, after, 0 });
            spans.last().end = after;
        }
    }
    closeRun();
    return spans;
}

inline bool isBlank(const QString &text)
{
    if (text.isEmpty())
        return true;
    // Parsed lines are trimmed: a first character that is not white space settles it.
    const char16_t c = text.front().unicode();
    const bool white = c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x3000);
    return white && QStringView(text).trimmed().isEmpty();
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
    // Sized once and filled in place: this runs for every line of every song loaded.
    out.segs.resize(words.size());
    TimedSeg *const segs = out.segs.data();
    for (qsizetype k = 0; k < words.size(); ++k) {
        const LrcWord &w = words[k];
        double nominal;
        if (k + 1 < words.size())
            nominal = words[k + 1].t;
        else if (line.wordsEnd)
            nominal = *line.wordsEnd;
        else
            nominal = w.t + std::max(minWordLength, runWeight(w.text) * secondsPerWeight);
        segs[k].text = w.text;
        segs[k].a = w.t;
        segs[k].b = std::max(w.t, std::min(nominal, s));
    }
    out.end = segs[words.size() - 1].b;
    return out;
}

TimedLine plainTimedLine(TextPool &pool, const LrcLine &line, double s)
{
    UnitSpans spans = unitSpans(line.text);
    double total = 0;
    for (const UnitSpan &u : std::as_const(spans))
        total += u.weight;
    if (total == 0) {
        for (UnitSpan &u : spans)
            u.weight = 1;
        total = double(spans.size());
    }
    const double start = line.t;
    const double d = std::max(start + tail, std::min(s, start + total * secondsPerWeight + tail));
    const double duration = d - start;
    TimedLine out { start, d, line.text, {} };
    if (spans.size() == 1) {
        out.segs.append({ line.text, start, d });
        return out;
    }
    out.segs.resize(spans.size());
    TimedSeg *const segs = out.segs.data();
    const QChar *const text = line.text.constData();
    // Unit k runs from start + D × (w1 + … + w(k−1)) / W to start + D × (w1 + … + wk) / W: each
    // unit's end is the next one's start, computed once.
    double before = 0;
    double a = start;
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const UnitSpan &u = spans[k];
        before += u.weight;
        const double b = k + 1 == spans.size() ? d : start + duration * before / total;
        segs[k].text = pool.make(text + u.begin, text + u.end);
        segs[k].a = a;
        segs[k].b = std::max(a, b);
        a = b;
    }
    return out;
}

} // namespace

bool isCjkChar(char32_t c) noexcept
{
    return cjkWeight(c) >= 0;
}

bool isWordChar(char32_t c) noexcept
{
    return wordChar(c);
}

bool isSmallKana(char32_t c) noexcept
{
    switch (c) {
    case U'ぁ':
    case U'ぃ':
    case U'ぅ':
    case U'ぇ':
    case U'ぉ':
    case U'ゃ':
    case U'ゅ':
    case U'ょ':
    case U'ゎ':
    case U'っ':
    case U'ァ':
    case U'ィ':
    case U'ゥ':
    case U'ェ':
    case U'ォ':
    case U'ャ':
    case U'ュ':
    case U'ョ':
    case U'ヮ':
    case U'ッ':
        return true;
    default:
        return false;
    }
}

int runWeight(QStringView run)
{
    RunWeigher weigher;
    forEachCodePoint(run, [&weigher](char32_t c) { weigher.add(c); });
    return weigher.weight();
}

QList<DisplayUnit> displayUnits(QStringView text)
{
    const UnitSpans spans = unitSpans(text);
    QList<DisplayUnit> units;
    units.reserve(spans.size());
    for (const UnitSpan &u : spans)
        units.append({ text.sliced(u.begin, u.end - u.begin).toString(), u.weight });
    return units;
}

double textWeight(QStringView text)
{
    double total = 0;
    for (const UnitSpan &u : unitSpans(text))
        total += u.weight;
    return total;
}

QList<TimedLine> buildTimedLines(const QList<LrcLine> &lines)
{
    QList<TimedLine> out;
    out.reserve(lines.size());
    const bool sorted
        = std::is_sorted(lines.cbegin(), lines.cend(), [](const LrcLine &a, const LrcLine &b) { return a.t < b.t; });
    TextPool pool;
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LrcLine &line = lines[i];
        if (isBlank(line.text))
            continue;
        // The next line: first later entry, blank lines included, more than the tolerance later.
        // Sorted input lets the search resume where it stopped for the previous line.
        next = sorted ? std::max(next, i + 1) : i + 1;
        while (next < lines.size() && !(lines[next].t > line.t + sameTimeTolerance))
            ++next;
        const double s = hardEnd(lines, i, next);
        out.append(line.words && !line.words->isEmpty() ? wordTimedLine(line, s) : plainTimedLine(pool, line, s));
        // Later lines at the same time would never be current: files put a translation there,
        // after the sung line. They ride on it; a repeat of the sung text is no translation.
        QString &tr = out.last().tr;
        while (i + 1 < lines.size() && lines[i + 1].t == line.t) {
            const QString &text = lines[++i].text;
            if (isBlank(text) || text == line.text)
                continue;
            if (!tr.isEmpty())
                tr += QChar(u'\n');
            tr += text;
        }
    }
    return out;
}

} // namespace vell
