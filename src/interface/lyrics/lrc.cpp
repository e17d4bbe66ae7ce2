// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lrc.h"

#include "interface/lyrics/textpool.h"

#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// Hand-written scanning over UTF-16: the parser runs over whole lyric files on the GUI thread.

// The Unicode White_Space property (what QChar::isSpace tests), without a call for CJK text.
inline bool isWhite(QChar qc)
{
    const char16_t c = qc.unicode();
    // Printable ASCII and everything from U+3001 on (kana, Han, Hangul) in one test: a branch
    // on each range alone would mispredict wherever a line switches scripts.
    if ((unsigned(c) - 0x21u < 0x85u - 0x21u) | (c > 0x3000))
        return false;
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x1680)
        return c == 0x85 || c == 0xA0;
    if (c < 0x2000)
        return c == 0x1680;
    if (c <= 0x200A)
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

inline bool isMetaNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'#';
}

// Reads up to `maxDigits` ASCII digits; fails on none or on one more than allowed.
inline bool readDigits(const QChar *&p, const QChar *end, int maxDigits, int *value, int *count)
{
    int v = 0;
    int n = 0;
    while (p != end && isAsciiDigit(*p)) {
        if (++n > maxDigits)
            return false;
        v = v * 10 + (p->unicode() - u'0');
        ++p;
    }
    *value = v;
    *count = n;
    return n > 0;
}

// The general form of a time tag, after the fast path below declined.
Q_NEVER_INLINE const QChar *readTimeTagSlow(const QChar *p, const QChar *end, char16_t close, double *seconds)
{
    ++p;
    int minutes = 0, secs = 0, fraction = 0, n = 0;
    if (!readDigits(p, end, 3, &minutes, &n) || p == end || p->unicode() != u':')
        return nullptr;
    ++p;
    if (!readDigits(p, end, 2, &secs, &n) || p == end)
        return nullptr;
    int fractionDigits = 0;
    if (p->unicode() == u'.' || p->unicode() == u':') {
        ++p;
        if (!readDigits(p, end, 3, &fraction, &fractionDigits))
            return nullptr;
        if (p == end)
            return nullptr;
    }
    if (p->unicode() != close)
        return nullptr;
    // Whole milliseconds divided once: the result is the double nearest the written decimal.
    static constexpr int toMillis[] = { 1000, 100, 10, 1 };
    const qint64 millis = (qint64(minutes) * 60 + secs) * 1000 + qint64(fraction) * toMillis[fractionDigits];
    *seconds = double(millis) / 1000.0;
    return p + 1;
}

// "dd:dd.dd" or "dd:dd:dd" at p (eight code units, all readable): the three numbers. Eight
// units are tested and weighed at once where SSE2 exists (every x86-64).
inline bool readCommonTag(const QChar *p, int *minutes, int *secs, int *hundredths)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i d = _mm_sub_epi16(v, _mm_set1_epi16(u'0')); // below '0' wraps to a large value
    const __m128i digit = _mm_cmpeq_epi16(_mm_subs_epu16(d, _mm_set1_epi16(9)), _mm_setzero_si128());
    const __m128i colon = _mm_cmpeq_epi16(v, _mm_set1_epi16(u':'));
    const __m128i dot = _mm_cmpeq_epi16(v, _mm_set1_epi16(u'.'));
    // Units: d d ":" d d ("." or ":") d d.
    const __m128i ok = _mm_or_si128(_mm_and_si128(digit, _mm_setr_epi16(-1, -1, 0, -1, -1, 0, -1, -1)),
        _mm_or_si128(_mm_and_si128(colon, _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0)),
            _mm_and_si128(dot, _mm_setr_epi16(0, 0, 0, 0, 0, -1, 0, 0))));
    if (_mm_movemask_epi8(ok) != 0xFFFF)
        return false;
    // Pairs of units weighed and summed: tens * 10 + ones for minutes and fraction; the seconds
    // come as two sums (tens * 10 + nothing, ones + nothing).
    const __m128i sums = _mm_madd_epi16(d, _mm_setr_epi16(10, 1, 0, 10, 1, 0, 10, 1));
    const quint64 four = quint64(_mm_cvtsi128_si64(_mm_packs_epi32(sums, sums)));
    *minutes = int(four & 0xFFFF);
    *secs = int((four >> 16) & 0xFFFF) + int((four >> 32) & 0xFFFF);
    *hundredths = int(four >> 48);
    return true;
#else
    auto d = [p](int i) { return unsigned(p[i].unicode()) - u'0'; };
    if (!(d(0) < 10 && d(1) < 10 && p[2].unicode() == u':' && d(3) < 10 && d(4) < 10
            && (p[5].unicode() == u'.' || p[5].unicode() == u':') && d(6) < 10 && d(7) < 10))
        return false;
    *minutes = int(d(0) * 10 + d(1));
    *secs = int(d(3) * 10 + d(4));
    *hundredths = int(d(6) * 10 + d(7));
    return true;
#endif
}

// `open` mm ":" ss [("." | ":") fff] `close`, with 1-3, 1-2 and 1-3 digits. On success returns
// the position after `close` and the time in seconds; otherwise nullptr.
//
//   [ --digits{1,3}--> : --digits{1,2}--+--------------------------+--> ]
//                                       +--> . or : --digits{1,3}--+
inline const QChar *readTimeTag(const QChar *p, const QChar *end, char16_t open, char16_t close, double *seconds)
{
    if (p == end || p->unicode() != open)
        return nullptr;
    // Most files write "mm:ss.xx" or "mm:ss.xxx".
    if (end - p >= 10) {
        int minutes, secs, hundredths;
        if (readCommonTag(p + 1, &minutes, &secs, &hundredths)) {
            const qint64 whole = qint64(minutes) * 60 + secs;
            if (p[9].unicode() == close) {
                *seconds = double(whole * 1000 + hundredths * 10) / 1000.0;
                return p + 10;
            }
            const unsigned third = unsigned(p[9].unicode()) - u'0';
            if (end - p >= 11 && third < 10 && p[10].unicode() == close) {
                *seconds = double(whole * 1000 + hundredths * 10 + third) / 1000.0;
                return p + 11;
            }
        }
    }
    return readTimeTagSlow(p, end, close, seconds);
}

inline const QChar *skipSpaceForward(const QChar *p, const QChar *end)
{
    while (p != end && isWhite(*p))
        ++p;
    return p;
}

inline const QChar *skipSpaceBackward(const QChar *begin, const QChar *e)
{
    while (e != begin && isWhite(e[-1]))
        --e;
    return e;
}

// The first line break, "<" or "[" at or after p, or end; every code unit read on the way, the
// one found included, is copied to `out` (where p goes), and some after it. Many code units at a
// time where SSE2 exists (every x86-64).
inline const QChar *findBreakOrMark(const QChar *p, const QChar *end, char16_t brk, char16_t *out)
{
#if defined(__SSE2__)
    const __m128i br = _mm_set1_epi16(short(brk));
    const __m128i lt = _mm_set1_epi16(u'<');
    const __m128i sq = _mm_set1_epi16(u'[');
    auto hits = [&](qsizetype at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), v);
        return _mm_or_si128(_mm_cmpeq_epi16(v, br), _mm_or_si128(_mm_cmpeq_epi16(v, lt), _mm_cmpeq_epi16(v, sq)));
    };
    // Sixteen at a time, the two halves packed into one mask of a bit per unit: a line is
    // mostly found in two or three steps.
    while (end - p >= 16) {
        if (const int mask = _mm_movemask_epi8(_mm_packs_epi16(hits(0), hits(8))))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
        out += 16;
    }
    if (end - p >= 8) {
        if (const int mask = _mm_movemask_epi8(hits(0)))
            return p + (__builtin_ctz(unsigned(mask)) >> 1);
        p += 8;
        out += 8;
    }
#endif
    for (; p != end; ++p, ++out) {
        const char16_t c = p->unicode();
        *out = c;
        if (c == brk || c == u'<' || c == u'[')
            break;
    }
    return p;
}

inline const QChar *findBreak(const QChar *p, const QChar *end, char16_t brk)
{
    const qsizetype i = QStringView(p, end).indexOf(QChar(brk));
    return i < 0 ? end : p + i;
}

// Lines end at line feeds; a text without any (an old Mac file) breaks at carriage returns.
inline char16_t breakChar(QStringView text)
{
    return text.contains(QChar(u'\n')) || !text.contains(QChar(u'\r')) ? u'\n' : u'\r';
}

inline QString makeString(const QChar *b, const QChar *e)
{
    return QString(b, e - b);
}

// A whole trimmed line "[" name ":" value "]" with a name of letters or "#". Both texts are
// slices of the parse's copy, the name in lower case.
bool readMetaTag(TextSlices &texts, const QChar *p, const QChar *end, QString *name, QString *value)
{
    if (end - p < 3 || p->unicode() != u'[' || end[-1].unicode() != u']')
        return false;
    const QChar *q = p + 1;
    while (q != end && isMetaNameChar(*q))
        ++q;
    if (q == p + 1 || q == end || q->unicode() != u':' || q >= end - 1)
        return false;
    const QChar *vb = skipSpaceForward(q + 1, end - 1);
    const QChar *ve = skipSpaceBackward(vb, end - 1);
    *name = texts.sliceLower(p + 1, q); // ends on the ":"
    *value = texts.slice(vb, ve);
    return true;
}

inline const QChar *lineBegin(QStringView text)
{
    const QChar *p = text.data();
    // One byte-order mark at the very start is not text.
    if (!text.isEmpty() && p->unicode() == 0xFEFF)
        ++p;
    return p;
}

struct WordTag {
    const QChar *begin; // "<" or "["
    const QChar *end; // after ">" or "]"
    double t;
    bool square; // a stamp in square brackets, as in files with one stamp per syllable
};

// Per line, reused from line to line.
using WordTags = std::vector<WordTag>;
using LineTimes = std::vector<double>;

// A word's units into the joined line text. Most words are at most eight units: one 16-byte
// copy, where the input (`inputEnd`) lets it be read and the room has eight units to spare,
// instead of a library call per word.
inline QChar *copyWord(const QChar *b, const QChar *e, const QChar *inputEnd, QChar *out)
{
#if defined(__SSE2__)
    if (e - b <= 8 && inputEnd - b >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
        return out + (e - b);
    }
#endif
    return std::copy(b, e, out);
}

// Splits a body that has word tags into the line's words, slices of the copy, and its text, the
// words joined in the pool. A slice ends on white space or on the next tag, where no other lies.
// The results go straight into the line: a QString returned by value was read back as one
// 16-byte load over two 8-byte stores, which stalls.
void splitWords(TextSlices &texts, TextPool &pool, const QChar *body, const QChar *bodyEnd, const QChar *inputEnd,
    double lineTime, const WordTags &tags, LrcLine &line)
{
    std::optional<QList<LrcWord>> &wordList = line.words;
    const qsizetype count = qsizetype(tags.size());
    auto textOf = [&](qsizetype k) {
        return std::pair { tags[size_t(k)].end, k + 1 < count ? tags[size_t(k) + 1].begin : bodyEnd };
    };
    auto blank = [&](qsizetype k) {
        const auto [tb, te] = textOf(k);
        return skipSpaceForward(tb, te) == te;
    };
    // Blank words are dropped; a blank last one gives the end of the words instead.
    qsizetype lastKept = count - 1;
    while (lastKept >= 0 && blank(lastKept))
        --lastKept;
    if (lastKept != count - 1)
        line.wordsEnd = tags.back().t;

    // The words are made in place, in storage for every tag and the text before the first.
    QArrayDataPointer<LrcWord> words(QTypedArrayData<LrcWord>::allocate(count + 1));
    auto add = [&words](double t, QString &&text) {
        new (words.end()) LrcWord { t, std::move(text) };
        ++words.size;
    };
    // The joined words never outgrow the body and one blank (and the eight units a short word's
    // copy may write past it): they are written in place in the pool, through a pointer.
    QChar *const joined = pool.room((bodyEnd - body) + 1 + 8);
    QChar *out = joined;
    const QChar *pb = skipSpaceForward(body, tags.front().begin);
    const QChar *pe = skipSpaceBackward(pb, tags.front().begin);
    if (pb != pe) {
        // One blank joins it to the next word; none when it is the last word, nor when a
        // square-bracket stamp follows it directly: that stamp cuts a word into syllables
        // ("[00:12.00]Some[00:12.40]where").
        static constexpr QChar blankChar(u' ');
        const bool blank = lastKept >= 0 && !(tags.front().square && pe == tags.front().begin);
        out = copyWord(pb, pe, inputEnd, out);
        if (blank)
            *out++ = blankChar;
        add(lineTime, blank ? texts.sliceWithBlank(pb, pe) : texts.slice(pb, pe));
    }
    for (qsizetype k = 0; k <= lastKept; ++k) {
        auto [tb, te] = textOf(k);
        if (k != lastKept && skipSpaceForward(tb, te) == te)
            continue;
        if (k == lastKept)
            te = skipSpaceBackward(tb, te); // the last kept word loses its trailing white space
        out = copyWord(tb, te, inputEnd, out);
        add(tags[size_t(k)].t, texts.slice(tb, te));
    }
    wordList = QList<LrcWord>(std::move(words));
    const QList<LrcWord> &made = *wordList;
    if (made.isEmpty())
        return;
    // The line text: the words joined, trimmed. Only the front can hold white space, since the
    // last word has none at its end.
    const QChar *tb = skipSpaceForward(joined, out);
    if (made.size() == 1 && tb == joined)
        line.text = made.front().text;
    else
        line.text = pool.take(tb, out);
}

void shiftWords(LrcLine &line, double shift)
{
    if (line.words) {
        for (LrcWord &w : *line.words)
            w.t += shift;
    }
    if (line.wordsEnd)
        *line.wordsEnd += shift;
}

// Stable by time. Files are mostly in order, with a few lines (stacked tags) far ahead, so an
// insertion sort moves little; a move budget hands badly disordered input to a merge sort. The
// part already sorted by then holds lines that came first, so the result stays stable.
void sortLines(QList<LrcLine> &lines)
{
    static_assert(QTypeInfo<LrcLine>::isRelocatable);
    auto byTime = [](const LrcLine &a, const LrcLine &b) { return a.t < b.t; };
    const qsizetype n = lines.size();
    qsizetype i = 1;
    const LrcLine *const c = lines.constData();
    while (i < n && !(c[i].t < c[i - 1].t))
        ++i;
    if (i >= n)
        return;
    LrcLine *const d = lines.data();
    qsizetype budget = 8 * n + 64;
    for (; i < n; ++i) {
        if (!(d[i].t < d[i - 1].t))
            continue;
        LrcLine *const at = std::upper_bound(d, d + i, d[i], byTime);
        budget -= (d + i) - at;
        if (budget < 0) {
            std::stable_sort(d, d + n, byTime);
            return;
        }
        // Lines are relocatable: the one out of place moves down as bytes, the ones it passes
        // move up by one in a single copy.
        alignas(LrcLine) unsigned char held[sizeof(LrcLine)];
        std::memcpy(held, static_cast<void *>(d + i), sizeof(LrcLine));
        std::memmove(static_cast<void *>(at + 1), static_cast<void *>(at), size_t((d + i) - at) * sizeof(LrcLine));
        std::memcpy(static_cast<void *>(at), held, sizeof(LrcLine));
    }
}

// Copies of stacked lines, each with the index of the line it copies; most files have few.
using LineCopies = QVarLengthArray<LrcLine, 8>;
using CopyOrigins = QVarLengthArray<qsizetype, 8>;

// The lines in time order, equal times in the order the text gave them, where each copy of a
// stacked line came right after the line it copies (and after that line's earlier copies).
void placeCopies(QList<LrcLine> &lines, LineCopies &copies, const CopyOrigins &copyOf)
{
    static_assert(QTypeInfo<LrcLine>::isRelocatable);
    auto byTime = [](const LrcLine &a, const LrcLine &b) { return a.t < b.t; };
    const qsizetype n = lines.size();
    const qsizetype m = copies.size();
    if (m == 0 || !std::is_sorted(lines.cbegin(), lines.cend(), byTime)) {
        // Back into the order of the text, then the general sort.
        if (m != 0) {
            QList<LrcLine> all;
            all.reserve(n + m);
            qsizetype c = 0;
            for (qsizetype j = 0; j < n; ++j) {
                all.append(std::move(lines[j]));
                for (; c < m && copyOf[c] == j; ++c)
                    all.append(std::move(copies[c]));
            }
            lines = std::move(all);
        }
        sortLines(lines);
        return;
    }
    // The lines are in order: the copies, stably sorted by time, merge in from the back, into
    // room made at the end. A copy of line k goes before line j at the same time exactly when
    // k < j. Lines are relocatable, so they move as bytes; a copy's old place is then made
    // empty, so that it frees nothing twice.
    CopyOrigins order(m);
    for (qsizetype c = 0; c < m; ++c)
        order[c] = c;
    std::stable_sort(
        order.begin(), order.end(), [&copies](qsizetype a, qsizetype b) { return copies[a].t < copies[b].t; });
    lines.resize(n + m);
    LrcLine *const d = lines.data();
    auto move = [](LrcLine *to, LrcLine *from) {
        std::memcpy(static_cast<void *>(to), static_cast<const void *>(from), sizeof(LrcLine));
    };
    qsizetype j = n - 1;
    qsizetype w = n + m - 1;
    for (qsizetype c = m - 1; c >= 0; --c, --w) {
        LrcLine &copy = copies[order[c]];
        const qsizetype k = copyOf[order[c]];
        // Lines that come after this copy move up past it.
        while (j >= 0 && (copy.t < d[j].t || (!(d[j].t < copy.t) && k < j)))
            move(d + w--, d + j--);
        // The default line at d[w] (from the resize, or one already moved up) owns nothing.
        move(d + w, &copy);
        new (&copy) LrcLine;
    }
}

} // namespace

ParsedLrc parseLrc(QStringView input)
{
    ParsedLrc out;
    if (input.isEmpty())
        return out;
    // The texts of the result are slices of one copy of the input.
    TextSlices texts(input.data(), input.size());
    const QChar *p = lineBegin(input);
    const QChar *const end = input.data() + input.size();
    // Typical files have one line per 30 to 45 code units (stacked copies are counted apart):
    // room for one per 32 and a few more lets most files fill the list without growing it.
    out.lines.reserve((end - p) / 32 + 8);

    TextPool pool;
    LineCopies copies;
    CopyOrigins copyOf;
    // Reused from line to line without freeing.
    LineTimes times;
    WordTags tags;
    // Room for the usual line from the start, instead of growing by doubling in every file.
    times.reserve(8);
    tags.reserve(32);
    // Metadata as it comes, handed to the result's map at the end: each text is moved in, not
    // shared once more.
    std::map<QString, QString> meta;
    const char16_t brk = breakChar(QStringView(p, end));
    while (p != end) {
        times.clear();
        tags.clear();
        const QChar *b = p;
        while (b != end && isWhite(*b) && b->unicode() != brk)
            ++b;
        const QChar *const lineBegin = b;
        // The line tags first: none of their characters is a line break, so the text's end bounds
        // them as well as the line's would. A line that starts with one is never a metadata tag
        // (a digit cannot begin a name), so reading them before that test changes nothing.
        double t = 0;
        while (b != end && b->unicode() == u'[') {
            const QChar *after = readTimeTag(b, end, u'[', u']', &t);
            if (!after)
                break;
            times.push_back(t);
            b = after;
        }
        // One pass finds the line end, copies the line for its texts and reads the word tags
        // on the way: "<mm:ss.xx>", and stamps in square brackets after the line tags. A tag
        // holds neither white space nor a break, so the text's end bounds it as well as the
        // trimmed line's would.
        const QChar *lineEnd = b;
        for (;;) {
            lineEnd = findBreakOrMark(lineEnd, end, brk, texts.to(lineEnd));
            if (lineEnd == end || lineEnd->unicode() == brk)
                break;
            const bool square = lineEnd->unicode() == u'[';
            const QChar *after
                = times.empty() ? nullptr : readTimeTag(lineEnd, end, square ? u'[' : u'<', square ? u']' : u'>', &t);
            if (after) {
                tags.push_back({ lineEnd, after, t, square });
                lineEnd = after;
            } else {
                ++lineEnd;
            }
        }
        p = lineEnd == end ? end : lineEnd + 1;
        // The carriage return of a CRLF break is white space, so trimming drops it too.
        const QChar *e = skipSpaceBackward(b, lineEnd);
        if (times.empty()) {
            if (lineBegin != e && lineBegin->unicode() == u'[' && e[-1].unicode() == u']') {
                QString name, value;
                if (readMetaTag(texts, lineBegin, e, &name, &value))
                    meta.insert_or_assign(std::move(name), std::move(value));
            }
            continue; // untagged text
        }

        const double first = times.front();
        LrcLine &line = out.lines.emplaceBack();
        line.t = first;
        if (tags.empty()) {
            line.text = texts.slice(skipSpaceForward(b, e), e);
        } else {
            splitWords(texts, pool, b, e, end, first, tags, line);
        }
        if (times.size() == 1)
            continue;
        // Stacked line tags: the same line again at each time, its words keeping their spacing.
        // Each copy takes its own tag's time as written, so equal tags give equal times. Copies
        // wait in a list of their own, so that the lines after them are not out of order.
        const qsizetype primary = out.lines.size() - 1;
        for (size_t i = 1; i < times.size(); ++i) {
            LrcLine &copy = copies.emplace_back(line);
            copy.t = times[i];
            shiftWords(copy, times[i] - first);
            copyOf.append(primary);
        }
    }

    // A positive offset makes the lyrics come earlier.
    bool ok = false;
    const auto offset = meta.find(u"offset"_s);
    const double offsetMs = offset == meta.end() ? 0 : offset->second.toDouble(&ok);
    if (!meta.empty())
        out.meta = QMap<QString, QString>(std::move(meta));
    if (ok && std::isfinite(offsetMs) && offsetMs != 0) {
        const double shift = -offsetMs / 1000.0;
        for (LrcLine &line : out.lines) {
            line.t += shift;
            shiftWords(line, shift);
        }
        for (LrcLine &line : copies) {
            line.t += shift;
            shiftWords(line, shift);
        }
    }

    placeCopies(out.lines, copies, copyOf);
    return out;
}

ParsedLrc parseLrcUtf8(QByteArrayView bytes)
{
    return parseLrc(QString::fromUtf8(bytes));
}

bool looksLikeLrc(QStringView text)
{
    const QChar *p = lineBegin(text);
    const QChar *const end = text.data() + text.size();
    const char16_t brk = breakChar(text);
    double t = 0;
    while (p != end) {
        const QChar *lineEnd = findBreak(p, end, brk);
        if (readTimeTag(skipSpaceForward(p, lineEnd), lineEnd, u'[', u']', &t))
            return true;
        p = lineEnd == end ? end : lineEnd + 1;
    }
    return false;
}

QStringList splitLrcLines(QStringView text)
{
    QStringList out;
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    const char16_t brk = breakChar(text);
    for (;;) {
        const QChar *lineEnd = findBreak(p, end, brk);
        const QChar *e
            = brk == u'\n' && lineEnd != end && lineEnd != p && lineEnd[-1].unicode() == u'\r' ? lineEnd - 1 : lineEnd;
        out.append(makeString(p, e));
        if (lineEnd == end)
            break;
        p = lineEnd + 1;
    }
    return out;
}

Json LrcWord::toJson() const
{
    Json j = Json::object();
    j["t"] = t;
    j["text"] = toStd(text);
    return j;
}

Json LrcLine::toJson() const
{
    Json j = Json::object();
    j["t"] = t;
    j["text"] = toStd(text);
    if (words) {
        Json list = Json::array();
        for (const LrcWord &w : *words)
            list.push_back(w.toJson());
        j["words"] = std::move(list);
    }
    if (wordsEnd)
        j["wordsEnd"] = *wordsEnd;
    return j;
}

Json ParsedLrc::metaJson() const
{
    Json j = Json::object();
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        j[toStd(it.key())] = toStd(it.value());
    return j;
}

} // namespace vell
