// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/karaoke.h"

#include "interface/lyrics/textpool.h"

#include "interface/text/codepoints.h"
#include "interface/text/scriptclass.h"

#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Classes of the Latin-1 characters, for the fast path of the scan, with their lower case. Made
// from the same tests as the general path, so both agree by construction.
enum Latin1Class : unsigned char { Latin1Word = 1, Latin1Kept = 2, Latin1Vowel = 4 };

struct Latin1Info {
    unsigned char cls;
    unsigned char lower;
};

const std::array<Latin1Info, 256> &latin1Table()
{
    static const std::array<Latin1Info, 256> table = [] {
        std::array<Latin1Info, 256> t {};
        for (char32_t c = 0; c < 256; ++c) {
            const char32_t lower = c < 0x80 ? ((c >= u'A' && c <= u'Z') ? c + 32 : c) : QChar::toLower(c);
            Q_ASSERT(lower < 256);
            unsigned char cls = 0;
            if (wordChar(c)) {
                cls |= Latin1Word;
                if (isKeptLetter(lower))
                    cls |= Latin1Kept | (isVowel(lower) ? Latin1Vowel : 0);
            }
            t[c] = { cls, static_cast<unsigned char>(lower) };
        }
        return t;
    }();
    return table;
}

#if defined(__SSE2__)
// Set bits of each byte value: the baseline x86-64 has no population count instruction.
inline constexpr auto bitCount8 = [] {
    std::array<unsigned char, 256> t {};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) + ((i >> 3) & 1) + ((i >> 4) & 1)
            + ((i >> 5) & 1) + ((i >> 6) & 1) + ((i >> 7) & 1));
    return t;
}();
#endif

class RunWeigher
{
public:
    // The Latin-1 word characters from `at` on (the first is one), counted in registers. Leaves
    // `at` after the last of them.
    void addLatin1Run(const QChar *&at, const QChar *end, const std::array<Latin1Info, 256> &table)
    {
        const QChar *const from = at;
        const QChar *p = at; // a local, so that it stays in a register
        qsizetype notKept = 0;
        int groups = m_groups;
        bool inVowels = m_inVowels;
#if defined(__SSE2__)
        // ASCII letters, most of every Latin word, eight code units at a time: a vowel starts a
        // group where the letter before it is no vowel.
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i lower = _mm_or_si128(v, _mm_set1_epi16(0x20));
            const __m128i offset = _mm_sub_epi16(lower, _mm_set1_epi16(u'a'));
            const __m128i letter = _mm_and_si128(
                _mm_cmpgt_epi16(offset, _mm_set1_epi16(-1)), _mm_cmplt_epi16(offset, _mm_set1_epi16(26)));
            __m128i vowel = _mm_cmpeq_epi16(lower, _mm_set1_epi16(u'a'));
            for (const char16_t c : { u'e', u'i', u'o', u'u', u'y' })
                vowel = _mm_or_si128(vowel, _mm_cmpeq_epi16(lower, _mm_set1_epi16(short(c))));
            const unsigned letters = unsigned(_mm_movemask_epi8(_mm_packs_epi16(letter, _mm_setzero_si128())));
            const unsigned k = unsigned(__builtin_ctz(~letters)); // leading letters, 0 to 8
            if (k == 0)
                break;
            const unsigned vowels
                = unsigned(_mm_movemask_epi8(_mm_packs_epi16(vowel, _mm_setzero_si128()))) & ((1u << k) - 1);
            groups += bitCount8[vowels & ~((vowels << 1) | unsigned(inVowels)) & 0xFF];
            inVowels = (vowels >> (k - 1)) & 1;
            p += k;
            if (k < 8)
                break;
        }
#endif
        // The rest one by one: Latin-1 letters, digits and apostrophes, and what follows a chunk.
        // Only kept letters count for vowel groups; digits and apostrophes are passed over.
        while (p != end) {
            const char16_t u = p->unicode();
            if (u >= 0x100)
                break;
            const Latin1Info info = table[u];
            if (!(info.cls & Latin1Word))
                break;
            if (info.cls & Latin1Kept) {
                const bool vowel = info.cls & Latin1Vowel;
                groups += vowel > inVowels;
                inVowels = vowel;
            } else {
                ++notKept;
            }
            ++p;
        }
        at = p;
        const qsizetype n = p - from;
        m_codePoints += n;
        m_groups = groups;
        m_inVowels = inVowels;
        if (n == notKept)
            return;
        m_kept += n - notKept;
        // The last two kept letters, looked up once at the end rather than carried along.
        const QChar *q = p;
        while (!(table[(--q)->unicode()].cls & Latin1Kept)) { }
        const char32_t last = table[q->unicode()].lower;
        char32_t beforeLast = m_last;
        while (q != from) {
            const Latin1Info before = table[(--q)->unicode()];
            if (before.cls & Latin1Kept) {
                beforeLast = before.lower;
                break;
            }
        }
        m_last = last;
        m_beforeLast = beforeLast;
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
    if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA)) {
        // Hiragana, Katakana: the small kana sit at the same places in both blocks.
        const unsigned at = c >= 0x30A0 ? c - 0x30A0 : c - 0x3040;
        constexpr quint64 smallLow
            = (1ull << 0x01) | (1ull << 0x03) | (1ull << 0x05) | (1ull << 0x07) | (1ull << 0x09) | (1ull << 0x23);
        constexpr quint64 smallHigh
            = (1ull << (0x43 - 64)) | (1ull << (0x45 - 64)) | (1ull << (0x47 - 64)) | (1ull << (0x4E - 64));
        const bool small = ((at < 64 ? smallLow : smallHigh) >> (at & 63)) & 1;
        return small ? 0.5 : 1;
    }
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

// The weights of the code units of the pages (256 units each) that CJK lyrics are written in:
// kana, the main Han block and the Hangul syllables, read from cjkWeight itself once, so that
// text mixing kana and Han takes one lookup per character instead of a chain of range tests
// whose outcome changes from one character to the next. Other pages answer nullptr.
class CjkPages
{
public:
    static const CjkPages &instance()
    {
        static const CjkPages pages;
        return pages;
    }

    // The weight code of u (see weightOf), or nullptr when u's page has no table.
    const signed char *page(char16_t u) const { return m_index[u >> 8]; }

    static double weightOf(signed char code) { return code * 0.5; } // -2 for none: negative

private:
    CjkPages()
    {
        int next = 0;
        auto fill = [this, &next](unsigned first, unsigned last) {
            for (unsigned hi = first; hi <= last; ++hi) {
                signed char *const t = m_tables[next++];
                for (unsigned lo = 0; lo < 256; ++lo) {
                    const double w = cjkWeight(char32_t(hi << 8 | lo));
                    t[lo] = static_cast<signed char>(w < 0 ? -2 : int(w * 2));
                }
                m_index[hi] = t;
            }
        };
        fill(0x30, 0x30);
        fill(0x4E, 0x9F);
        fill(0xAC, 0xD7);
    }

    static constexpr int pageCount = 1 + (0x9F - 0x4E + 1) + (0xD7 - 0xAC + 1);
    signed char m_tables[pageCount][256] {};
    const signed char *m_index[256] {};
};

// A display unit as a range of UTF-16 code units of its text.
struct UnitSpan {
    const QChar *begin;
    const QChar *end;
    double weight;
};

// Room for the units of a text: never more than its code units (one more for an empty text).
using UnitSpans = QVarLengthArray<UnitSpan, 64>;

// Writes the units of [p, end) to `spans`, which has room for one per code unit, and returns how
// many there are; `total` receives the sum of the weights, added in order. No call and no check
// of room on the common paths: this runs for every character of every song loaded.
qsizetype scanUnits(const QChar *p, const QChar *const end, UnitSpan *const spans, double *total)
{
    double sum = 0;
    const std::array<Latin1Info, 256> &latin1 = latin1Table();
    const CjkPages &cjk = CjkPages::instance();
    UnitSpan *last = spans - 1; // the unit being extended
    bool inRun = false; // inside a run of non-CJK word characters
    RunWeigher run;
    auto closeRun = [&] {
        if (inRun) {
            const double w = run.weight();
            last->weight = w;
            sum += w;
            inRun = false;
        }
    };
    while (p != end) {
        const QChar *const at = p;
        if (const char16_t u = p->unicode(); u < 0x100) {
            // Latin-1, most of every Latin line: a run of word characters in one tight loop.
            if (latin1[u].cls & Latin1Word) {
                if (!inRun) {
                    inRun = true;
                    run = RunWeigher();
                    *++last = { at, at, 0 };
                }
                run.addLatin1Run(p, end, latin1);
            } else {
                closeRun();
                if (last < spans)
                    *++last = { at, at, 0 };
                ++p;
            }
            last->end = p;
            continue;
        }
        if (const signed char *page = cjk.page(p->unicode())) {
            // Kana, Han or Hangul pages: no surrogates there, one code unit is one character.
            if (const signed char code = page[p->unicode() & 0xFF]; code >= 0) {
                closeRun();
                ++p;
                const double w = CjkPages::weightOf(code);
                *++last = { at, p, w };
                sum += w;
                continue;
            }
        }
        const char32_t c = nextCodePoint(p, end);
        if (const double w = cjkWeight(c); w >= 0) {
            closeRun();
            *++last = { at, p, w };
            sum += w;
        } else if (wordChar(c)) {
            if (!inRun) {
                inRun = true;
                run = RunWeigher();
                *++last = { at, p, 0 };
            }
            run.add(c);
            last->end = p;
        } else {
            // Blanks and punctuation ride on the unit before them.
            closeRun();
            if (last < spans)
                *++last = { at, p, 0 };
            last->end = p;
        }
    }
    closeRun();
    *total = sum;
    return (last + 1) - spans;
}

UnitSpans unitSpans(QStringView text, double *total = nullptr)
{
    UnitSpans spans(std::max<qsizetype>(1, text.size()));
    double sum = 0;
    spans.resize(scanUnits(text.data(), text.data() + text.size(), spans.data(), &sum));
    if (total)
        *total = sum;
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

// Texts of one code unit, each followed by its terminator, for the one-character segments that
// CJK lines are mostly made of: such a segment refers to this table as a string literal refers to
// its text, with no copy and no reference count. Filled on first use; never freed.
const char16_t *singleUnitTexts()
{
    struct Table {
        char16_t units[2 * 65536];
        Table()
        {
            for (unsigned u = 0; u < 65536; ++u) {
                units[2 * u] = char16_t(u);
                units[2 * u + 1] = 0;
            }
        }
    };
    static const Table table;
    return table.units;
}

// A segment from b to e of a line text that ends at `limit`.
inline QString segmentText(TextPool &pool, const char16_t *singles, const QChar *b, const QChar *e, const QChar *limit)
{
    if (e - b == 1)
        return QString(QStringPrivate(nullptr, const_cast<char16_t *>(singles + 2 * size_t(b->unicode())), 1));
    return pool.make(b, e, limit);
}

// A line's segments, allocated at their size and each made in place: a list of n default
// segments cost a loop to fill and then a swap and a release per assigned text.
class SegsMaker
{
public:
    explicit SegsMaker(qsizetype n)
        : m_segs(QTypedArrayData<TimedSeg>::allocate(n))
    { }
    void add(QString &&text, double a, double b)
    {
        new (m_segs.end()) TimedSeg { std::move(text), a, b };
        ++m_segs.size;
    }
    void add(const QString &text, double a, double b)
    {
        new (m_segs.end()) TimedSeg { text, a, b };
        ++m_segs.size;
    }
    double lastEnd() const { return m_segs.data()[m_segs.size - 1].b; }
    QList<TimedSeg> take() { return QList<TimedSeg>(std::move(m_segs)); }

private:
    QArrayDataPointer<TimedSeg> m_segs;
};

// Each timed line is made in place at `at`, from its first four members: the others are few
// enough to be cleared member by member.
void wordTimedLine(TimedLine *at, const LrcLine &line, double s)
{
    const QList<LrcWord> &words = *line.words;
    const qsizetype n = words.size();
    SegsMaker segs(n);
    for (qsizetype k = 0; k < n; ++k) {
        const LrcWord &w = words[k];
        double nominal;
        if (k + 1 < n)
            nominal = words[k + 1].t;
        else if (line.wordsEnd)
            nominal = *line.wordsEnd;
        else
            nominal = w.t + std::max(minWordLength, runWeight(w.text) * secondsPerWeight);
        segs.add(w.text, w.t, std::max(w.t, std::min(nominal, s)));
    }
    const double end = segs.lastEnd();
    new (at) TimedLine { line.t, end, line.text, segs.take() };
}

void plainTimedLine(TextPool &pool, UnitSpans &spans, TimedLine *at, const LrcLine &line, double s)
{
    const QChar *const text = line.text.constData();
    const qsizetype size = line.text.size();
    if (spans.size() < size)
        spans.resize(size); // one unit per code unit at most; never shrunk between lines
    double total = 0;
    const qsizetype n = scanUnits(text, text + size, spans.data(), &total);
    if (total == 0) {
        for (qsizetype k = 0; k < n; ++k)
            spans[k].weight = 1;
        total = double(n);
    }
    const double start = line.t;
    const double d = std::max(start + tail, std::min(s, start + total * secondsPerWeight + tail));
    const double duration = d - start;
    SegsMaker segs(n);
    if (n == 1) {
        segs.add(line.text, start, d);
        new (at) TimedLine { start, d, line.text, segs.take() };
        return;
    }
    const char16_t *const singles = singleUnitTexts();
    // Unit k runs from start + D × (w1 + … + w(k−1)) / W to start + D × (w1 + … + wk) / W: each
    // unit's end is the next one's start, computed once.
    double before = 0;
    double a = start;
    for (qsizetype k = 0; k < n; ++k) {
        const UnitSpan &u = spans[k];
        before += u.weight;
        const double b = k + 1 == n ? d : start + duration * before / total;
        segs.add(segmentText(pool, singles, u.begin, u.end, text + size), a, std::max(a, b));
        a = b;
    }
    new (at) TimedLine { start, d, line.text, segs.take() };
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
        units.append({ QStringView(u.begin, u.end).toString(), u.weight });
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
    // Made in place in storage of the input's size (timed lines are never more than the parsed
    // ones), then handed to the list.
    QArrayDataPointer<TimedLine> made(QTypedArrayData<TimedLine>::allocate(lines.size()));
    const bool sorted
        = std::is_sorted(lines.cbegin(), lines.cend(), [](const LrcLine &a, const LrcLine &b) { return a.t < b.t; });
    TextPool pool;
    UnitSpans spans;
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
        // The text is shared with the parsed line.
        TimedLine *const at = made.end();
        if (line.words && !line.words->isEmpty())
            wordTimedLine(at, line, s);
        else
            plainTimedLine(pool, spans, at, line, s);
        ++made.size;
        TimedLine &timed = *at;
        // Later lines at the same time would never be current: files put a translation there,
        // after the sung line. They ride on it; a repeat of the sung text is no translation.
        QString &tr = timed.tr;
        while (i + 1 < lines.size() && lines[i + 1].t == line.t) {
            const QString &text = lines[++i].text;
            if (isBlank(text) || text == line.text)
                continue;
            if (!tr.isEmpty())
                tr += QChar(u'\n');
            tr += text;
        }
    }
    return QList<TimedLine>(std::move(made));
}

} // namespace vell
